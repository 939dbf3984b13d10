/*
 * Gives assistive technology a view of the edit box's LineEdit widget. A factory, installed with
 * Qt once, hands back a LineEditAccessible for each LineEdit that Qt asks about. That object
 * answers text, caret and selection queries from the widget's display text, and sends every edit
 * back through the widget's replace. Offsets are positions in the displayed UTF-16 text, and the
 * widget alone holds the text, caret and selection; the accessible object keeps no state of its
 * own.
 */
#include "vcl/edit_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "vcl/edit_widget.h"

namespace vcl::detail {

namespace {

// What a screen reader reads and edits: an editable text with QLineEdit's text and editable-text
// interfaces. Edits go through the box as typing does: tidied, and undoable. Its name comes as
// for any widget: the accessible name, or the label whose buddy it is.
class LineEditAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(LineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    // For Value the displayed text is used; when that is empty, or another text is asked for,
    // QAccessibleWidget's answer is returned instead.
    QString text(QAccessible::Text t) const override {
        QString s;
        if (t == QAccessible::Value) s = edit()->displayText();
        if (s.isEmpty()) s = QAccessibleWidget::text(t);
        return s;
    }
    void setText(QAccessible::Text t, const QString& text) override {
        // Writing the Value replaces the whole text, 0 to characterCount(), in one replace call;
        // other texts, such as the name, go to QAccessibleWidget.
        if (t != QAccessible::Value) return QAccessibleWidget::setText(t, text);
        edit()->replace(0, characterCount(), text);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.selectableText = true;
        return s;
    }
    // The text interfaces are base classes of this object, not of QAccessibleWidget, so Qt finds
    // them only through these casts.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // Only one selection exists, index 0; any other index, or no selected text, reports the
        // empty range 0 to 0 already written.
        if (selectionIndex != 0 || !edit()->hasSelectedText()) return;
        *startOffset = edit()->selectionStart();
        *endOffset = *startOffset + edit()->selectionLength();
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) edit()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        // The widget takes a start and a length, so the end offset is turned into a length; an end
        // before the start gives a negative length.
        if (selectionIndex == 0) edit()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override {
        // A reversed range gives empty text; mid cuts an end past the text, so asking 2 to 99 of a
        // five-character text gives its last three characters.
        if (startOffset > endOffset) return QString();
        return edit()->displayText().mid(startOffset, endOffset - startOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override {
        // An offset of -2 stands for the caret; it is turned into the caret position before
        // QAccessibleTextInterface's default boundary search runs.
        if (offset == -2) offset = cursorPosition();
        return QAccessibleTextInterface::textBeforeOffset(offset, boundaryType, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override {
        if (offset == -2) offset = cursorPosition();
        return QAccessibleTextInterface::textAfterOffset(offset, boundaryType, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override {
        if (offset == -2) offset = cursorPosition();
        return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    }
    int characterCount() const override { return static_cast<int>(edit()->displayText().size()); }
    QRect characterRect(int offset) const override { return edit()->characterRect(offset); }
    int offsetAtPoint(const QPoint& point) const override { return edit()->offsetAt(point); }
    void scrollToSubstring(int startIndex, int endIndex) override {
        // The caret visits the end first and then rests at the start.
        edit()->setCursorPosition(endIndex);
        edit()->setCursorPosition(startIndex);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        // The box's text has no attributes.
        *startOffset = *endOffset = offset;
        return QString();
    }

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override { edit()->replace(startOffset, endOffset, QString()); }
    // Inserting is a replace of the empty range at the offset, so it takes the same path as every
    // other edit.
    void insertText(int offset, const QString& text) override { edit()->replace(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        edit()->replace(startOffset, endOffset, text);
    }

private:
    LineEdit* edit() const { return static_cast<LineEdit*>(widget()); }
};

QAccessibleInterface* AccessibleFor(const QString& className, QObject* object) {
    // Qt asks each installed factory by class name, and returning null for other names leaves
    // those objects to other factories. The name must match LineEdit's own exactly, so a derived
    // class with its own meta-object is not served here.
    if (className != QLatin1StringView(LineEdit::staticMetaObject.className())) return nullptr;
    if (auto* edit = qobject_cast<LineEdit*>(object)) return new LineEditAccessible(edit);
    return nullptr;
}

}  // namespace

void InstallLineEditAccessibility() {
    // A function-local static is initialised once, so the lambda runs only on the first call and
    // later calls install nothing; the cast below just marks the flag as used.
    static const bool installed = [] {
        QAccessible::installFactory(AccessibleFor);
        return true;
    }();
    static_cast<void>(installed);
}

}  // namespace vcl::detail
