/*
 * Paints the browser table's cells and runs its in-place rename editor. paint lays the selection
 * band first, then dispatches by row kind. Upload placeholder rows go through paintPlaceholder,
 * which lays out name, counter, bar, check and retry/remove buttons via PlaceholderCell::make.
 * Other name cells get an icon and a name, with a dimmed slash for folders, and remaining columns
 * get secondary text. editorEvent and toolTipAt rebuild the same PlaceholderCell from the cell
 * rect, so clicks and tooltips land on what was painted. The rename editor is a QLineEdit watched
 * by eventFilter; endEditing marks it so that commit or cancel is reported once, and its destroyed
 * handler reports a cancel only when no end was marked. Every callback is optional and is checked
 * before it is called.
 */
#include "ui/browser/BrowserItemDelegate.h"

#include "ui/browser/BrowserRow.h"
#include "ui/browser/BrowserTableModel.h"
#include "ui/browser/PlaceholderCell.h"
#include "ui/browser/UploadSizeText.h"
#include "ui/icons/MingCute.h"
#include "ui/theme/TarnTheme.h"

#include "ui/views/BrandProgressBar.h"
#include "ui/views/PlainText.h"
#include "ui/views/SelectionBand.h"

#include "app/text/L10n.h"
#include "app/transfers/TransferTask.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QToolTip>

namespace tarn {
namespace {

constexpr int kIconLeading = 2;
constexpr int kIconGap = 6;
// Taken from SelectionBand so that cell text lines up with the band's insets.
constexpr int kTextLeading = SelectionBand::textLeading;
constexpr int kTextTrailing = SelectionBand::textTrailing;
constexpr qreal kPlaceholderCheckPointSize = 15;
constexpr qreal kPlaceholderButtonPointSize = 13;
constexpr int kEditorHeight = 24;
constexpr qreal kFailedOutlineAlpha = 0.6;
// Set on an editor once its session has ended, so that it ends only once.
constexpr char kEditorEnded[] = "tarnEditorEnded";
// Set once setEditorData has filled an editor.
constexpr char kEditorFilled[] = "tarnEditorFilled";

BrowserRow::Kind kindOf(const QModelIndex& index)
{
    // The kind is stored in the model as an int under RowKindRole and cast straight back.
    return static_cast<BrowserRow::Kind>(index.data(BrowserTableModel::RowKindRole).toInt());
}

void drawIcon(QPainter* painter, const QString& iconName, qreal pointSize, const QColor& color, const QRect& box)
{
    // The device pixel ratio makes the icon render sharp on high-density screens. It falls back to
    // 1 when the painter has no device.
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = MingCute::pixmap(iconName, pointSize, color, ratio);
    if (!pixmap.isNull()) {
        const QSizeF size = pixmap.deviceIndependentSize();
        // Centres the pixmap's device-independent size in the box; for example, a 16-wide pixmap
        // in a 20-wide box starts 2 px in. A null pixmap draws nothing.
        painter->drawPixmap(QPointF(box.left() + (box.width() - size.width()) / 2,
                                    box.top() + (box.height() - size.height()) / 2),
                            pixmap);
    }
}

// The placeholder task of a cell's row, whatever its column, or none.
const TransferTask* rowTask(const QModelIndex& index)
{
    if (kindOf(index) != BrowserRow::Kind::uploading) {
        return nullptr;
    }
    const auto* model = qobject_cast<const BrowserTableModel*>(index.model());
    // A model that is not a BrowserTableModel yields no task.
    return model != nullptr ? model->task(index.row()) : nullptr;
}

// The placeholder task of a name cell, or none.
const TransferTask* placeholderTask(const QModelIndex& index)
{
    return index.column() == BrowserTableModel::nameColumn ? rowTask(index) : nullptr;
}

// Where a name is drawn in a cell, after its icon.
QRect nameRect(const QRect& cell)
{
    // The +1 turns QRect's inclusive right edge into a width, so the name ends exactly
    // kTextTrailing before the cell's right edge.
    const int left = cell.left() + kIconLeading + BrowserItemDelegate::iconBox + kIconGap;
    return {left, cell.top(), cell.right() - kTextTrailing - left + 1, cell.height()};
}

}  // namespace

BrowserItemDelegate::BrowserItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QSize BrowserItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    return {100, 28};
}

QRect BrowserItemDelegate::paintIconAndName(QPainter* painter, const QStyleOptionViewItem& option,
                                            const QString& iconName, const QColor& iconColor, const QString& name,
                                            const QColor& nameColor, int* advance) const
{
    const QRect cell = option.rect;
    // The icon box sits at a fixed left inset and is centred vertically in the cell.
    const QRect box(cell.left() + kIconLeading, cell.top() + (cell.height() - iconBox) / 2, iconBox, iconBox);
    drawIcon(painter, iconName, iconPointSize, iconColor, box);
    const QRect text = nameRect(cell);
    painter->setFont(TarnTheme::font(13));
    painter->setPen(nameColor);
    // When advance is given, m_texts.draw fills it. Folder callers use that value as the x offset
    // where the slash starts, measured from the returned rect's left.
    m_texts.draw(painter, text, name, advance);
    return text;
}

void BrowserItemDelegate::paintSecondaryText(QPainter* painter, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    const QRect text = option.rect.adjusted(kTextLeading, 0, -kTextTrailing, 0);
    const QString value = index.data(Qt::DisplayRole).toString();
    painter->setFont(TarnTheme::font(13));
    // A failed upload's bytes are in red, as its bar is.
    const TransferTask* task = rowTask(index);
    // Only the size column of a failed upload turns red; its other secondary columns keep the
    // usual colour.
    const bool failedBytes =
        task != nullptr && PlaceholderCell::hasFailed(*task) && index.column() == BrowserTableModel::sizeColumn;
    // Selection wins over failure, so a selected failed row's bytes stay in the selected-text
    // colour.
    const ThemeColor color = SelectionBand::isEmphasized(option) ? ThemeColor::selectedText
                             : failedBytes         ? ThemeColor::systemRed
                                                   : ThemeColor::secondaryLabel;
    painter->setPen(TarnTheme::color(color));
    // The bytes of an upload on its way are shortened, never cut at the total.
    const bool inFlight = task != nullptr && index.column() == BrowserTableModel::sizeColumn &&
                          task->state != TransferState::succeeded && task->bytesTotal > 0;
    if (inFlight) {
        // Changes with every report of progress: not worth keeping.
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          UploadSizeText::fitted(task->bytesDone, task->bytesTotal, painter->fontMetrics(), text.width()));
        return;
    }
    m_texts.draw(painter, text, value);
}

void BrowserItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    // The band goes first in every cell so that all content is drawn over it.
    SelectionBand::paint(painter, option, index);
    const BrowserRow::Kind kind = kindOf(index);
    // Placeholder rows send every column to paintPlaceholder, which handles the secondary columns
    // itself.
    if (kind == BrowserRow::Kind::uploading) {
        paintPlaceholder(painter, option, index);
        return;
    }
    if (index.column() != BrowserTableModel::nameColumn) {
        paintSecondaryText(painter, option, index);
        return;
    }

    // Saved because the name paths change font and pen, and the restore below returns the painter
    // to its prior state.
    painter->save();
    const bool emphasized = SelectionBand::isEmphasized(option);
    const QColor nameColor = emphasized ? TarnTheme::color(ThemeColor::selectedText) : TarnTheme::color(ThemeColor::label);
    const QColor iconColor =
        emphasized ? TarnTheme::color(ThemeColor::selectedText) : TarnTheme::color(ThemeColor::secondaryLabel);
    const QString name = index.data(Qt::DisplayRole).toString();
    switch (kind) {
    case BrowserRow::Kind::object:
        paintIconAndName(painter, option, QStringLiteral("document_line"), iconColor, name, nameColor);
        break;
    case BrowserRow::Kind::parent:
        paintIconAndName(painter, option, QStringLiteral("arrow.uturn.backward"), iconColor, name, nameColor);
        break;
    case BrowserRow::Kind::folder: {
        // The name, then a smaller, dimmed " /" on the same baseline, lifted by one.
        int used = 0;
        const QRect text = paintIconAndName(painter, option, QStringLiteral("folder_2_line"), iconColor, name,
                                            nameColor, &used);
        paintFolderSlash(painter, text, used, nameColor, emphasized);
        break;
    }
    // Unreachable, because uploading rows returned earlier; it keeps the switch covering every
    // kind.
    case BrowserRow::Kind::uploading:
        break;
    }
    painter->restore();
}

void BrowserItemDelegate::paintFolderSlash(QPainter* painter, const QRect& text, int used,
                                           const QColor& nameColor, bool emphasized) const
{
    // A name cut short leaves no room for the slash.
    if (used >= text.width()) {
        return;
    }
    // Centres the text's ascent-to-descent span vertically, using the 13-point name font still set
    // on the painter. For example, height 28, ascent 12 and descent 3 give top + 18.
    const int baseline =
        text.top() + (text.height() + painter->fontMetrics().ascent() - painter->fontMetrics().descent()) / 2;
    QColor slash = nameColor;
    // Selected rows use a fixed 0.6; otherwise the alpha is half the name colour's, so a name at
    // 0.8 gives a slash at 0.4.
    slash.setAlphaF(emphasized ? 0.6f : 0.5f * nameColor.alphaF());
    painter->setFont(TarnTheme::font(11));
    painter->setPen(slash);
    // Drawn in 11 point and one pixel above the name's baseline.
    painter->drawText(QPoint(text.left() + used, baseline - 1), QStringLiteral(" /"));
}

void BrowserItemDelegate::paintPlaceholder(QPainter* painter, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    const TransferTask* task = placeholderTask(index);
    if (task == nullptr) {
        // Non-name columns of an upload row have no placeholder layout and draw as plain secondary
        // text.
        paintSecondaryText(painter, option, index);
        return;
    }
    painter->save();
    const PlaceholderCell cell = PlaceholderCell::make(*task, option.rect);
    // A succeeded upload is drawn in full label colours; every other look is dimmer.
    const bool done = cell.look == PlaceholderCell::Look::succeeded;
    const bool emphasized = SelectionBand::isEmphasized(option);
    const QColor nameColor = emphasized ? TarnTheme::color(ThemeColor::selectedText)
                             : done     ? TarnTheme::color(ThemeColor::label)
                                        : TarnTheme::color(ThemeColor::secondaryLabel);
    const QColor iconColor = emphasized ? TarnTheme::color(ThemeColor::selectedText)
                             : done     ? TarnTheme::color(ThemeColor::secondaryLabel)
                                        : TarnTheme::color(ThemeColor::tertiaryLabel);

    QStyleOptionViewItem nameOption = option;
    // nameRect takes kTextTrailing off again, so the name ends at trailingStart - nameGap. That is
    // the same limit toolTipAt uses to judge whether the name was cut.
    nameOption.rect.setRight(cell.trailingStart - PlaceholderCell::nameGap + kTextTrailing);
    const QString name = index.data(Qt::DisplayRole).toString();
    int used = 0;
    const QRect text = paintIconAndName(painter, nameOption,
                                        task->isFolder ? QStringLiteral("folder_2_line")
                                                       : QStringLiteral("document_line"),
                                        iconColor, name, nameColor, task->isFolder ? &used : nullptr);
    if (task->isFolder) {
        paintFolderSlash(painter, text, used, nameColor, emphasized);
    }

    // The counter is drawn only when the cell has text for it.
    if (!cell.counter.isEmpty()) {
        painter->setFont(TarnTheme::font(11));
        painter->setPen(emphasized ? TarnTheme::color(ThemeColor::selectedText)
                                   : TarnTheme::color(ThemeColor::tertiaryLabel));
        painter->drawText(cell.counterRect, Qt::AlignRight | Qt::AlignVCenter, cell.counter);
    }
    if (cell.showsBar) {
        // Failed uploads use a red fill and a red outline; every other look uses the brand colour.
        if (cell.look == PlaceholderCell::Look::failed) {
            // Red even when nothing was sent: the track is outlined in red too.
            BrandProgressBar::paint(*painter, cell.barRect, cell.fraction, TarnTheme::color(ThemeColor::systemRed),
                                    TarnTheme::color(ThemeColor::systemRed, kFailedOutlineAlpha));
        } else {
            BrandProgressBar::paint(*painter, cell.barRect, cell.fraction, TarnTheme::brand());
        }
    }
    if (cell.showsCheck) {
        drawIcon(painter, QStringLiteral("checkmark.circle"), kPlaceholderCheckPointSize, TarnTheme::brand(),
                 cell.checkRect);
    }
    if (cell.showsButtons) {
        // The buttons keep the label colour even on a selected row.
        const QColor buttonColor = TarnTheme::color(ThemeColor::label);
        drawIcon(painter, QStringLiteral("arrow.clockwise"), kPlaceholderButtonPointSize, buttonColor,
                 cell.retryRect);
        drawIcon(painter, QStringLiteral("xmark.circle"), kPlaceholderButtonPointSize, buttonColor,
                 cell.removeRect);
    }
    painter->restore();
}

bool BrowserItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    const QEvent::Type type = event->type();
    // Only mouse presses, releases and double-clicks are examined here; other events go to the
    // base class.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    const TransferTask* task = placeholderTask(index);
    if (task == nullptr) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    const PlaceholderCell cell = PlaceholderCell::make(*task, option.rect);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    // A non-left click, or a click outside both buttons, goes to the base class so that row
    // selection and editing behave normally.
    if (!cell.showsButtons || mouse->button() != Qt::LeftButton ||
        (!cell.retryRect.contains(at) && !cell.removeRect.contains(at))) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    // A press on a button selects nothing; its release acts.
    if (type == QEvent::MouseButtonRelease) {
        const Uuid id = task->id;
        // The retry rect is tested first, so a point lying in both rects counts as a retry.
        const std::function<void(const Uuid&)>& action = cell.retryRect.contains(at) ? onRetryTask : onRemoveTask;
        if (action) {
            action(id);
        }
    }
    // Returning true for every click type on a button keeps the view from selecting the row or
    // starting an edit.
    return true;
}

QString BrowserItemDelegate::toolTipAt(const QStyleOptionViewItem& option, const QModelIndex& index, const QPoint& at,
                                       QRect* area) const
{
    *area = option.rect;
    QStringList lines;
    QRect name = nameRect(option.rect);
    if (const TransferTask* task = rowTask(index)) {
        // rowTask gives a task for every column of an upload row, while placeholderTask gives one
        // only in the name column, where the buttons and the trailing layout exist.
        if (const TransferTask* named = placeholderTask(index)) {
            const PlaceholderCell cell = PlaceholderCell::make(*named, option.rect);
            if (cell.showsButtons && (cell.retryRect.contains(at) || cell.removeRect.contains(at))) {
                const bool retry = cell.retryRect.contains(at);
                *area = retry ? cell.retryRect : cell.removeRect;
                return L10n::t(retry ? QStringLiteral("retry") : QStringLiteral("cancel"));
            }
            // Narrows the room to where paintPlaceholder stops the name, so the cut-name check
            // below matches the painting.
            name.setRight(cell.trailingStart - PlaceholderCell::nameGap);
        }
        if (PlaceholderCell::hasFailed(*task)) {
            // Every column of a failed upload row shows the failure reason.
            lines.append(task->failureReason());
        }
    }
    // A name cut short is shown whole.
    if (index.column() == BrowserTableModel::nameColumn) {
        const QString shown = index.data(Qt::DisplayRole).toString();
        // The name is measured in the same 13-point font it is painted in. If it is wider than its
        // room, it was drawn cut short, so the whole name goes first.
        if (QFontMetrics(TarnTheme::font(13)).horizontalAdvance(shown) > name.width()) {
            lines.prepend(shown);
        }
    }
    return PlainText::toolTip(lines.join(QLatin1Char('\n')));
}

bool BrowserItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    QRect area;
    const QString tip = toolTipAt(option, index, event->pos(), &area);
    // An empty tip hides any tip on show and ignores the event. True is still returned, so the
    // base class shows none of its own.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        // Passing the area makes Qt hide the tip once the pointer leaves that rect, such as one
        // button's box.
        QToolTip::showText(event->globalPos(), tip, view, area);
    }
    return true;
}

QWidget* BrowserItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    auto* editor = new QLineEdit(parent);
    editor->setFont(TarnTheme::font(13));
    editor->setFrame(true);
    // A field of its own over the row's selection band: its own opaque base, the
    // accent behind the selected part of the name; the caret (the style's, in the
    // text's colour) and the room between the text and the focus ring are every
    // field's.
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, TarnTheme::color(ThemeColor::controlBackground));
    palette.setColor(QPalette::Text, TarnTheme::over(TarnTheme::color(ThemeColor::label),
                                                     TarnTheme::color(ThemeColor::controlBackground)));
    palette.setColor(QPalette::Highlight, TarnTheme::color(ThemeColor::controlAccent));
    palette.setColor(QPalette::HighlightedText, TarnTheme::color(ThemeColor::textOnAccent));
    editor->setPalette(palette);
    // createEditor is const, but the connections need a non-const receiver whose callbacks they
    // can call.
    auto* self = const_cast<BrowserItemDelegate*>(this);
    // Typed or pasted: a name is one piece of a key and never holds a slash.
    connect(editor, &QLineEdit::textEdited, self, [self, editor](const QString& text) {
        if (!text.contains(QLatin1Char('/'))) {
            return;
        }
        // Keeps the caret after the same character. For "ab/c" with the caret at 3, one slash lies
        // before it, so the caret goes to 2 in "abc".
        const int before = static_cast<int>(text.left(editor->cursorPosition()).count(QLatin1Char('/')));
        const int cursor = editor->cursorPosition() - before;
        QString cleaned = text;
        cleaned.remove(QLatin1Char('/'));
        // setText does not emit textEdited, so this handler never runs on its own result.
        editor->setText(cleaned);
        editor->setCursorPosition(cursor);
        if (self->onSlashRefused) {
            self->onSlashRefused();
        }
    });
    // Closed by the table itself (its rows rebuilt, another row made current): the
    // session ends as a cancel.
    connect(editor, &QObject::destroyed, self, [self](QObject* gone) {
        // The ended mark tells an editor closed by endEditing apart from one closed by the table.
        if (!gone->property(kEditorEnded).toBool() && self->onRenameCancelled) {
            self->onRenameCancelled();
        }
    });
    return editor;
}

void BrowserItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Filled once: a redraw of the row (its task's progress) must not undo typing.
    auto* field = qobject_cast<QLineEdit*>(editor);
    // Editors that are not line edits are left alone.
    if (field == nullptr || field->property(kEditorFilled).toBool()) {
        return;
    }
    field->setProperty(kEditorFilled, true);
    // The field starts from the EditRole text, which the model may give differently from the
    // displayed name.
    field->setText(index.data(Qt::EditRole).toString());
}

void BrowserItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // A rename is a transfer, started by whoever handles onRenameCommitted.
    Q_UNUSED(editor)
    Q_UNUSED(model)
    Q_UNUSED(index)
}

void BrowserItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const
{
    Q_UNUSED(index)
    const QRect cell = option.rect;
    // The editor starts 3 px left of where the name is painted. It is vertically centred at the
    // fixed editor height and never narrower than 40 px.
    const int left = cell.left() + kIconLeading + iconBox + kIconGap - 3;
    editor->setGeometry(left, cell.top() + (cell.height() - kEditorHeight) / 2,
                        std::max(40, cell.right() - kTextTrailing - left), kEditorHeight);
}

void BrowserItemDelegate::endEditing(QLineEdit* editor, bool commit)
{
    // A second call is a no-op, for example the focus-out that may follow a Return.
    if (editor->property(kEditorEnded).toBool()) {
        return;
    }
    editor->setProperty(kEditorEnded, true);
    if (commit) {
        if (onRenameCommitted) {
            onRenameCommitted(editor->text());
        }
    } else if (onRenameCancelled) {
        onRenameCancelled();
    }
    // NoHint closes the editor without asking the view to move to another cell, whether the rename
    // was committed or cancelled.
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool BrowserItemDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // Events on anything other than a line-edit editor go to the base class. Keys on an editor are
    // all handled here instead of by the base class's own editor key handling.
    auto* editor = qobject_cast<QLineEdit*>(watched);
    if (editor == nullptr) {
        return QStyledItemDelegate::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            endEditing(editor, true);
            return true;
        case Qt::Key_Escape:
        // Tab and Backtab cancel the rename instead of moving to the next cell. Returning true
        // keeps both the field and the view from seeing these keys.
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            endEditing(editor, false);
            return true;
        default:
            // Every other key reaches the field as typing.
            return false;
        }
    }
    if (event->type() == QEvent::FocusOut) {
        // The field's own menu, or another window coming to the front, keep the edit.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Any other loss of focus cancels, unless the edit has already ended.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
            !editor->property(kEditorEnded).toBool()) {
            endEditing(editor, false);
        }
        // The field still processes its own focus-out.
        return false;
    }
    return false;
}

}  // namespace tarn
