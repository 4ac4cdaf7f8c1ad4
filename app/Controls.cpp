#include "Controls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <QWheelEvent>

CSpinEdit::CSpinEdit(QWidget* parent) : QSpinBox(parent) {
    lineEdit()->setReadOnly(true);
}

void CSpinEdit::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

void CSpinEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        event->ignore();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

void ModeList::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

// Only the keys that open the list reach it; the choice is made in the open list.
void ModeList::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool alt = (event->modifiers() & Qt::AltModifier) != 0;
    if (key == Qt::Key_Space || key == Qt::Key_F4 ||
        (alt && (key == Qt::Key_Down || key == Qt::Key_Up))) {
        QComboBox::keyPressEvent(event);
        return;
    }
    event->ignore();
}

PlacedBox::PlacedBox(QWidget* owner, const QString& caption, const QString& text, Placer placer)
    : QMessageBox(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner),
      place(std::move(placer)) {}

void PlacedBox::showEvent(QShowEvent* event) {
    QMessageBox::showEvent(event); // sizes the box to its text
    if (!event->spontaneous() && place) {
        place(this);
    }
}
