#pragma once
// What an exchange with the UPS shows while it runs: the text panel of the
// main window's status bar and the mouse pointer over it. Connection,
// battery queries, reading and writing the parameters and the service
// hand-over all report through these, so a headless run traces the same
// steps as the desktop (the status bar is a model either way).
//
// They report through ctx.status (the main window, loaded for the whole
// run); without it they are missing wiring (reported, and nothing is shown).

#include <string>

namespace mg {

struct LinkContext;

// The status text panel shows language string `id`.
void SetStatus(LinkContext& ctx, int id);
// The status text panel shows `text` as it is.
void SetStatusText(LinkContext& ctx, const std::string& text);
// The main window's mouse pointer (kPointerDefault, kPointerHourglass).
void SetPointer(LinkContext& ctx, int pointer);

}  // namespace mg
