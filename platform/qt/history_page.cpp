/*
 * Lays out the history tab from top to bottom; the widgets come from the binder, and this code
 * sets just their order, sizes and font.
 */
#include "platform/qt/history_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/qt/view_binder.h"
#include "shell/history_controls.h"

namespace mg {

QWidget* CreateHistoryPage(ViewBinder& binder, HistoryControls& tab) {
  QWidget* page = binder.Create(tab.fraHistory);
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(9, 9, 9, 9);
  v->setSpacing(6);

  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  top->addWidget(binder.Create(tab.labHistoryRange));
  top->addWidget(binder.Create(tab.cboHistoryRange));
  top->addStretch(1);
  top->addWidget(binder.Create(tab.cmdHistoryRefresh));
  top->addWidget(binder.Create(tab.cmdHistoryExport));
  v->addLayout(top);

  QWidget* chart = binder.Create(tab.chtHistory);
  chart->setMinimumHeight(130);
  chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Stretch 2 against the list's 3: beyond the minimum heights of 130 and 100, spare height is
  // shared about two to three.
  v->addWidget(chart, 2);

  // The cast is unchecked, so the binder has to make a QLabel for this control.
  auto* note = static_cast<QLabel*>(binder.Create(tab.labHistoryNote));
  note->setWordWrap(true);
  QFont italic = note->font();
  italic.setItalic(true);
  note->setFont(italic);
  v->addWidget(note);

  QWidget* list = binder.Create(tab.lvwHistory);
  list->setMinimumHeight(100);
  v->addWidget(list, 3);
  return page;
}

}  // namespace mg
