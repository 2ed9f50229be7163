#pragma once
// The program's pictures, drawn with QPainter (no image files): the image
// lists of the main window, the status bar's connection pictures and the
// four tray icons. Each is drawn for the size asked, so it stays sharp at
// any scale.

#include <QIcon>
#include <QPixmap>
#include <string>

namespace mg {

// Picture index (1-based) of the image list named list, sizePx square.
// Lists: "imgList1616" (1 not connected, 2 connected), "imgListIcon3232"
// (1 battery, 2 information, 3 port, 4 settings, 5 upgrade),
// "imgListAboutBox" (1 about picture, 2 logo). An unknown list or index
// gives a transparent picture.
QPixmap ImageListPicture(const std::string& list, int index, int sizePx);

// The tray icon in its states: 1 started / connected, 2 not connected, 3
// connected and monitoring, 4 UPS in its boot loader; and during an
// outage 5 on battery, 6 critical, 7 shutting down. Other numbers give the
// picture of state 2. Carries several sizes.
QIcon TrayIconPicture(int icon);

// The window icon of the main window (the about picture's motif).
QIcon WindowIconPicture();

}  // namespace mg
