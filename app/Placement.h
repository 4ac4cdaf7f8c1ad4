#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the game's windows open on the screen. Rectangles are in screen pixels and include
// the window manager's frame.

/// A message box of this size: beside the board, centred over the panel, so that no cell of
/// the board is hidden. It stays on the available area; where that leaves no room right of
/// the board it goes left of it, and only where neither side has room does it hide cells.
QPoint besideBoard(const QRect& board, const QRect& panel, const QSize& box,
                   const QRect& available);
