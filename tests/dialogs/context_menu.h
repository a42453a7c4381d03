// Test support: runs a window's context menu as the operator does (right
// click, then a click on an item) and reports the items it offered.
#pragma once

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>

namespace dialogtest {

// Opens the context menu of `widget` and chooses the item with this text
// (none: the menu is closed). Returns the texts of the items offered; the
// chosen item's handler has run by then.
inline QStringList chooseFromContextMenu(QWidget& widget, const QString& item) {
  QStringList offered;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || !menu->isVisible()) return;
    watch.stop();
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      offered << action->text();
      if (action->text() == item) chosen = action;
    }
    if (chosen == nullptr) {
      menu->close();
      return;
    }
    menu->setActiveAction(chosen);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  watch.start(20);
  const QPoint inside(widget.width() / 2, widget.height() / 2);
  QContextMenuEvent event(QContextMenuEvent::Mouse, inside, widget.mapToGlobal(inside));
  QApplication::sendEvent(&widget, &event);
  return offered;
}

}  // namespace dialogtest
