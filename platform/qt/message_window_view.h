#pragma once
// Message windows on screen: one small top-level window per frmMsg model,
// modeless and above other windows, each placed a little below and right
// of the one before so that several stay readable. The window follows the
// model: OK and the close box unload the model, and the view then closes
// (sliding away over 500 ms when the model asks for it) and deletes itself.
//
// Lifetime: the model must outlive the view (the main window keeps every
// message window model for the whole run). Threading: UI thread only.

#include <QWidget>

namespace mg {

class frmMsg;

// Makes, shows and raises the view of window; returns it (it deletes
// itself when closed).
QWidget* ShowMessageWindowView(frmMsg& window);

}  // namespace mg
