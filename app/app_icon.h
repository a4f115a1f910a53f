// The program's icon for its windows (the taskbar, Alt+Tab), as the desktop entry's icon
// shows it.
#pragma once

#include <QIcon>

namespace lexavo::app {

// Drawn from the shapes of desktop/org.lexavo.Lexavo.svg (this Qt has no SVG support): a
// blue speech bubble holding the strokes of 声, sound waves beside it. Needs the application.
QIcon AppIcon();

}  // namespace lexavo::app
