#pragma once

#include <QtGlobal>

class QWidget;

// Rounded, frameless windows need a compositor to show what lies behind their
// corners. Without one the corners come out as solid squares, so such windows
// draw an opaque face with square corners instead.
namespace window_translucency {

// Whether top-level windows can show through where they paint nothing.
bool supported();
// Asks for a see-through window background where that works.
void prepare(QWidget *window);
// The corner radius to draw the face of window with: radius when the window
// is see-through, otherwise 0 (the face then fills the whole window).
qreal faceRadius(const QWidget *window, qreal radius);

// Tests and screenshots pin the answer; resetOverride() asks the platform again.
void overrideForTests(bool supported);
void resetOverride();

} // namespace window_translucency
