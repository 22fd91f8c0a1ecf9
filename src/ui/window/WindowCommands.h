#pragma once

#include "ui/window/CoalescedCall.h"

#include <QKeySequence>
#include <QList>
#include <QObject>

#include <array>
#include <cstddef>

class QAction;
class QMenu;
class QWidget;

namespace tarn {

class AppState;
class ObjectBrowserView;

// Every command of the window, each one QAction made once per content build and
// reached from the toolbar, the menus, the context menus and the keys alike, so that
// no two places carry out a command each in their own way. The actions' texts, icons,
// keys and tooltips (which name the keys) are looked up as they are made; their
// enabled states follow the state's bucket, folder, selection and history, recomputed
// once per turn of the event loop after any of them changes. Their keys work wherever
// the keyboard is in the content's window, but not while a sheet covers it (the sheet
// presenter keeps them from the content beneath).
//
// Each has an access letter for the menus it is in, the same in both languages (see
// AccessKey), none shared within a menu.
//
// The keys are a Linux file manager's: Alt+Left and Alt+Right go back and forward,
// Alt+Up and Backspace to the parent folder, F5 and Ctrl+R refresh, F2 renames the
// selected row in place, Ctrl+F goes to the search field, Ctrl+Shift+N makes a new
// folder, Ctrl+U and Ctrl+Shift+U upload files or a folder, Ctrl+comma opens the
// settings, Delete (in the table) asks to delete the selection.
class WindowCommands : public QObject {
    Q_OBJECT

public:
    enum class Command {
        back,
        forward,
        up,
        refresh,
        upload,  // opens the menu of the two below
        uploadFiles,
        uploadFolder,
        newFolder,
        download,
        shareLink,
        renameInPlace,
        renameMove,
        deleteSelection,
        editMetadata,
        multipartUploads,
        toggleInspector,
        focusSearch,
        transfers,
        history,
        addAccount,
        settings,
    };
    static constexpr std::size_t commandCount = static_cast<std::size_t>(Command::settings) + 1;

    explicit WindowCommands(AppState& state, QObject* parent = nullptr);
    ~WindowCommands() override;

    AppState& state() const { return m_state; }
    QAction* action(Command command) const { return m_actions[static_cast<std::size_t>(command)]; }
    // The commands of the window content a widget lies in; null outside one.
    static WindowCommands* of(const QWidget* widget);

    // A command's tooltip: its text, and its first key in parentheses when it has one.
    static QString toolTipWithKeys(const QString& text, const QList<QKeySequence>& keys);

    // Enabled states from the state as it is now.
    void updateEnabledStates();

    // What the enabled states are made of.
    bool hasSelectedBucket() const;
    bool hasSelectedObjects() const;
    bool hasSelection() const;  // objects or folders

public slots:
    void goBack();
    void goForward();
    void goUp();
    void refresh();
    void uploadFiles();
    void uploadFolder();
    void newFolder();
    void download();
    void shareLink();
    void renameInPlace();
    void renameMove();
    void deleteSelection();
    void editMetadata();
    void openMultipartUploads();
    void toggleInspector();
    void focusSearch();
    void showTransfers();
    void showHistory();
    void addAccount();
    void showSettings();

private:
    QAction* make(Command command, const char* textKey, char letter, const char* iconName,
                  QList<QKeySequence> keys = {});
    // The content the commands belong to (their parent); null outside one.
    QWidget* content() const;
    ObjectBrowserView* browser() const;

    AppState& m_state;
    std::array<QAction*, commandCount> m_actions{};
    QMenu* m_uploadMenu = nullptr;
    CoalescedCall m_update;
};

}  // namespace tarn
