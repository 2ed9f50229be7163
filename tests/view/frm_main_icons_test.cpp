// The drawn pictures: every picture the window and the tray ask for exists,
// and the four tray states can be told apart. The pictures are also saved
// to <build>/screenshots for people to look at.
#include "platform/qt/icons_pictures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

namespace mg {
namespace {

bool Blank(const QPixmap& p) {
  const QImage img = p.toImage();
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      if (qAlpha(img.pixel(x, y)) != 0) return false;
    }
  }
  return true;
}

TEST(IconsTest, EveryImageListPictureIsDrawn) {
  struct {
    const char* list;
    int count;
  } lists[] = {{"imgList1616", 2}, {"imgListIcon3232", 5}, {"imgListAboutBox", 2}};
  for (auto& l : lists) {
    for (int i = 1; i <= l.count; ++i) {
      QPixmap p = ImageListPicture(l.list, i, 32);
      EXPECT_EQ(p.size(), QSize(32, 32));
      EXPECT_FALSE(Blank(p)) << l.list << " " << i;
    }
    EXPECT_TRUE(Blank(ImageListPicture(l.list, l.count + 1, 32))) << l.list;
  }
}

TEST(IconsTest, TrayStatesAreDistinctAtTraySize) {
  const QString dir = QStringLiteral(MG_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  // The connection's four states and the outage's three (on battery,
  // critical, shutting down).
  constexpr int kStates = 7;
  QImage images[kStates];
  for (int state = 1; state <= kStates; ++state) {
    QIcon icon = TrayIconPicture(state);
    ASSERT_FALSE(icon.isNull());
    QPixmap small = icon.pixmap(16, 16);
    EXPECT_FALSE(Blank(small)) << state;
    images[state - 1] = small.toImage();
    icon.pixmap(64, 64).save(QStringLiteral("%1/tray_state%2.png").arg(dir).arg(state));
  }
  for (int a = 0; a < kStates; ++a) {
    for (int b = a + 1; b < kStates; ++b) EXPECT_NE(images[a], images[b]) << a + 1 << " vs " << b + 1;
  }
}

}  // namespace
}  // namespace mg
