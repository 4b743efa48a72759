#include "task_bar_text.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

void SetTaskBarText(QWidget* window, const QString& text) {
  // The toolkit sets the UTF-8 icon name (_NET_WM_ICON_NAME) itself.
  window->setWindowIconText(text);
  // Task bars and window managers that read only the ICCCM property find
  // no icon name otherwise, and fall back on the caption.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;  // not on X11
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (connection == nullptr) return;
  const QByteArray latin1 = text.toLatin1();  // the STRING type is Latin-1
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                      XCB_ATOM_WM_ICON_NAME, XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(latin1.size()),
                      latin1.constData());
  xcb_flush(connection);
}
