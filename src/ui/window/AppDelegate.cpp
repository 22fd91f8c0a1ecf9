#include "ui/window/AppDelegate.h"

#include "app/state/AppState.h"
#include "app/state/Async.h"
#include "app/transfers/TransferCenter.h"
#include "core/config/ConfigStore.h"
#include "core/config/KeychainSecretStore.h"
#include "core/storage/S3Client.h"
#include "ui/browser/DragOutStaging.h"
#include "ui/browser/RemoteObjectsMimeData.h"
#include "ui/sheets/SheetPresenter.h"
#include "ui/transfers/TransferPanelWindow.h"
#include "ui/window/ActiveWindowSync.h"
#include "ui/window/MainMenu.h"
#include "ui/window/MainWindow.h"
#include "ui/window/PreferredLanguage.h"
#include "ui/window/WidgetPath.h"
#include "ui/window/TripleSplitView.h"

#include <QApplication>
#include <QMenuBar>
#include <QToolBar>

#include <memory>
#include <optional>

namespace tarn {

AppDelegate::AppDelegate(WindowContentFactory factory, QObject* parent)
    : AppDelegate(std::move(factory), std::make_unique<KeychainSecretStore>(), parent)
{
}

AppDelegate::AppDelegate(WindowContentFactory factory, std::unique_ptr<KeychainSecretStore> secretStore,
                         QObject* parent)
    : QObject(parent)
    , m_factory(std::move(factory))
    , m_configStore(std::make_unique<ConfigStore>())
    , m_secretStore(std::move(secretStore))
    , m_client(std::make_unique<S3Client>())
    , m_state(std::make_unique<AppState>(*m_configStore, *m_secretStore, *m_client))
{
    m_state->setUiServices(&m_uiServices);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::shutdown);
}

AppDelegate::~AppDelegate()
{
    // The window's panes and the transfer panel hold the state, and the state holds
    // the desktop services.
    m_transferPanel.reset();
    m_mainMenu.reset();
    m_window.reset();
    m_state->setUiServices(nullptr);
}

void AppDelegate::launch()
{
    // The widgets' idea of the active window follows the window system's, also after a
    // chooser or a pop-up (see ActiveWindowSync).
    new ActiveWindowSync(this);
    // The transfer panel and other windows must not keep the program alive: the
    // main window's close ends it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Objects staged for a paste or drop of an earlier run are no one's any more.
    DragOutStaging::cleanInBackground(m_state->privateFolder());

    m_window = std::make_unique<MainWindow>();
    m_uiServices.setDialogParent(m_window.get());
    connect(m_window.get(), &MainWindow::closing, this, &AppDelegate::quit);
    connect(m_window.get(), &MainWindow::transferPanelRequested, this, &AppDelegate::showTransferPanel);
    installContent();
    m_window->restoreSavedGeometry();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();

    startDetached(m_state->loadIfNeeded());
    followLanguage();
}

void AppDelegate::quit()
{
    if (m_quitting) {
        return;
    }
    if (RemoteObjectsMimeData::isWaiting()) {
        // A receiver waits for copied objects in an event loop inside its request (a
        // paste, a drop): their download stops, and the program ends once that loop
        // has returned, so nothing it relies on ends under it.
        RemoteObjectsMimeData::stopWaiting();
        RemoteObjectsMimeData::afterWaiting(this, [this] { quit(); });
        return;
    }
    m_quitting = true;
    shutdown();
    QCoreApplication::quit();
}

void AppDelegate::shutdown()
{
    if (m_didShutdown) {
        return;
    }
    m_didShutdown = true;
    m_state->flushHistory();
    if (m_window) {
        m_window->saveGeometryNow();
    }
    DragOutStaging::cleanInBackground(m_state->privateFolder());
}

void AppDelegate::showTransferPanel()
{
    if (!m_transferPanel) {
        // A window of its own, not a child of the main window: it stays an ordinary
        // window beside it, neither above it nor minimised with it.
        m_transferPanel = std::make_unique<TransferPanelWindow>(m_state->transfers());
        // Where it first opens; afterwards the window stays where the user left it.
        m_transferPanel->placeBeside(*m_window);
    }
    m_transferPanel->present();
    m_state->transfers().acknowledgeFailures();
}

void AppDelegate::installContent()
{
    // The window keeps its place and size whatever the new content asks for.
    const QRect frame = m_window->geometry();
    const bool placed = m_window->isVisible();

    // The settings, where the language is switched, open again in the new build on
    // the page they showed; every other sheet ends with the old content.
    std::optional<SettingsSheet::Page> settingsPage;
    // With the keys where they were: on the language switch, and back where the user
    // was before the settings once they close.
    bool onLanguage = false;
    std::optional<std::vector<int>> returnPath;
    QByteArray returnClass;
    // (Closed meanwhile, by an import that brought the language, they stay closed.)
    auto* sheets = qobject_cast<SheetPresenter*>(m_sheetPresenter.data());
    if (sheets != nullptr && m_state->showingAppSettings()) {
        if (auto* settings = qobject_cast<SettingsSheet*>(sheets->sheet(SheetKind::appSettings))) {
            settingsPage = settings->currentPage();
            onLanguage = settings->languageChoiceHasFocus();
            if (const QWidget* before = sheets->focusBeforeSheets()) {
                returnPath = WidgetPath::of(m_content, before);
                returnClass = before->metaObject()->className();
            }
        }
    }
    // No sheet survives a rebuild (the new presenter starts with none shown).
    m_state->closeAllSheets();

    auto* content = new TripleSplitView(*m_state, m_factory);
    QObject* presenter = m_factory.sheetPresenter ? m_factory.sheetPresenter(*m_state, *content) : nullptr;

    // The old content goes on a later turn of the event loop, with its presenter.
    if (QWidget* old = m_window->takeCentralWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_window->setCentralWidget(content);
    m_content = content;
    m_sheetPresenter = presenter;
    m_uiServices.setSheetPresenter(qobject_cast<SheetPresenter*>(presenter));
    if (settingsPage) {
        QWidget* returnFocus = returnPath ? WidgetPath::find(content, *returnPath, returnClass.constData()) : nullptr;
        reopenSettings(*settingsPage, onLanguage, returnFocus);
    }

    if (m_toolbar) {
        m_window->removeToolBar(m_toolbar);
        m_toolbar->deleteLater();
    }
    m_toolbar = m_factory.toolbar ? m_factory.toolbar(*m_state, *content) : nullptr;
    if (m_toolbar) {
        m_toolbar->setMovable(false);
        m_toolbar->setFloatable(false);
        m_window->addToolBar(Qt::TopToolBarArea, m_toolbar);
    }

    // The menus speak the new build's language and carry its commands.
    m_mainMenu.reset();
    m_mainMenu = std::make_unique<MainMenu>(*m_window->menuBar(), *content->commands(), [this] { quit(); },
                                            [this] { m_uiServices.beep(); });

    // The panel, once made, follows the language like the window's content.
    if (m_transferPanel) {
        m_transferPanel->rebuild();
    }

    if (placed) {
        content->show();
        if (m_window->geometry() != frame) {
            m_window->setGeometry(frame);
        }
    }
    emit contentInstalled();
}

void AppDelegate::reopenSettings(SettingsSheet::Page page, bool onLanguage, QWidget* returnFocus)
{
    auto* sheets = qobject_cast<SheetPresenter*>(m_sheetPresenter.data());
    if (sheets == nullptr) {
        return;
    }
    auto opened = std::make_shared<QMetaObject::Connection>();
    *opened = connect(sheets, &SheetPresenter::sheetShown, this,
                      [opened, page, onLanguage, sheets, returnFocus = QPointer<QWidget>(returnFocus)](
                          SheetKind kind, QWidget* sheet) {
        if (kind != SheetKind::appSettings) {
            return;
        }
        QObject::disconnect(*opened);
        if (auto* settings = qobject_cast<SettingsSheet*>(sheet)) {
            settings->select(page);
            if (onLanguage) {
                settings->focusChosenLanguage();
            }
        }
        if (returnFocus) {
            sheets->setFocusBeforeSheets(returnFocus);
        }
    });
    m_state->setShowingAppSettings(true);
}

void AppDelegate::followLanguage()
{
    // The language current now is the one the content was built in; each later
    // change to another code builds it again, once, outside the signal that told of
    // it (the settings control that changed the language is part of the old content).
    m_builtLanguage = m_state->languageCode();
    connect(m_state.get(), &AppState::languageCodeChanged, this, [this] {
        if (m_state->languageCode() == m_builtLanguage) {
            return;
        }
        m_builtLanguage = m_state->languageCode();
        // Qt's own texts (its dialogs, standard buttons) and the default locale follow
        // now, not only at the next start.
        PreferredLanguage::apply(QString::fromStdString(m_builtLanguage));
        if (m_rebuildPending) {
            return;
        }
        m_rebuildPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_rebuildPending = false;
                installContent();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace tarn
