#pragma once
// The main window on screen: a Qt view of the frmMain model, laid out as
// its five tabs with the buttons at the foot and the status bar (the LEDs
// of the two status lines sit in its first panel). Every control of the
// model has its widget, bound both ways (view_binder.h); the window itself
// follows the model's caption, visibility, enabled state, mouse pointer and
// top-most style, and reports activation, painting and close requests to
// the model, which decides (the close button is refused there).
//
// Lifetime: the model must outlive the view.

#include <QWidget>
#include <memory>

namespace mg {

class frmMain;
class ViewBinder;

std::unique_ptr<QWidget> CreateMainWindowView(frmMain& form);

// The binder of a view made by CreateMainWindowView (for tests and for code
// that needs a control's widget); nullptr for any other widget.
ViewBinder* MainWindowBinder(QWidget* view);

}  // namespace mg
