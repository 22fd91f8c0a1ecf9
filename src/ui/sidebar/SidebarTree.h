#pragma once

#include <QTreeView>

namespace tarn {

// The sidebar's outline. The user moves its one selection with a left click or the
// keyboard but can never clear it (no Ctrl-click off, no empty click, no right-click
// or drag selection); only the program clears it. A bottom inset adds scroll room
// below the last row, so rows can be scrolled out from under what the pane lays over
// the list's foot.
//
// The keyboard reaches a bucket row's two buttons too: Tab goes from the row to its
// star, then its gear, then on out of the list (Shift+Tab back the same way), and
// Space or Return presses the one with the ring. Return on a row itself opens it
// (rowActivated); the Menu key and Shift+F10 ask for the row's menu (menuKeyPressed).
class SidebarTree : public QTreeView {
    Q_OBJECT

public:
    // The part of the keyboard's row that has the keys.
    enum class Part { row, star, gear };

    explicit SidebarTree(QWidget* parent = nullptr);

    Part focusedPart() const { return m_part; }
    // Puts the keys on a part of the keyboard's row (a row without buttons has only
    // itself).
    void setFocusedPart(Part part);

    void setBottomInset(int inset);
    int bottomInset() const { return m_bottomInset; }
    // The bottom of the last row in the list's own coordinates (not scrolled); 0
    // without rows.
    int contentBottom() const;

signals:
    void rowActivated(const QModelIndex& index);
    void starActivated(const QModelIndex& index);
    void gearActivated(const QModelIndex& index);
    void menuKeyPressed(const QModelIndex& index);
    // The keys moved between the row and its star or gear.
    void focusedPartChanged(SidebarTree::Part part);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void updateGeometries() override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void extendScrollRange();
    // Whether the keyboard's row has the two buttons (a bucket's row does).
    bool currentHasButtons() const;
    void setPart(Part part);

    int m_bottomInset = 0;
    Part m_part = Part::row;
};

}  // namespace tarn
