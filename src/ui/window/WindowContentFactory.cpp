/*
 * Gathers the standard builders of a window content into a factory: one each for the sidebar, the
 * object browser, the inspector, the sheet presenter and the toolbar, all made from the
 * application state. The presenter and toolbar builders are handed the TripleSplitView under
 * construction. The toolbar builder dereferences that view's commands, so they must exist before
 * it runs. The presenter builder uses the view's browser only when it is an ObjectBrowserView.
 * placeholderPane gives a bare tinted blur pane.
 */
#include "ui/window/WindowContentFactory.h"

#include "app/state/AppState.h"
#include "ui/browser/ObjectBrowserView.h"
#include "ui/browser/ObjectTableView.h"
#include "ui/inspector/InspectorView.h"
#include "ui/sheets/SheetOperations.h"
#include "ui/sheets/SheetPresenter.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/views/TintedBlurView.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/TripleSplitView.h"

#include <QWidget>

namespace tarn {

namespace {

QWidget* makeSidebar(AppState& state)
{
    return new SidebarView(state);
}

QWidget* makeBrowser(AppState& state)
{
    return new ObjectBrowserView(state);
}

QWidget* makeInspector(AppState& state)
{
    // The container paints the pane's surface; the inspector draws none of its own.
    return new InspectorView(state);
}

QObject* makeSheetPresenter(AppState& state, TripleSplitView& content)
{
    auto* presenter = new SheetPresenter(state, &content, &content);
    // The state outlives every build of the content, so the operations may hold it.
    SheetOperations operations;
    operations.createFolder = [&state](const QString& name) { state.createFolder(name.toStdString()); };
    operations.moveSelectedObject = [&state](const QString& destination) {
        state.moveSelectedObject(destination.toStdString());
    };
    // Delete is wired as three steps: the state makes a request, AppState::deleteQuestion words
    // the question for it, and performDelete carries out that same request once it is answered.
    operations.prepareDelete = SheetOperations::deleteThrough<DeleteRequest>(
        [&state] { return state.makeDeleteRequest(); }, &AppState::deleteQuestion,
        [&state](const DeleteRequest& request) { state.performDelete(request); });
    presenter->setOperations(std::move(operations));
    // A browser of another type leaves the presenter with no resting focus set.
    if (auto* browser = qobject_cast<ObjectBrowserView*>(content.browser())) {
        presenter->setRestingFocus(browser->table());
    }
    return presenter;
}

QToolBar* makeToolbar(AppState&, TripleSplitView& content)
{
    // The content's commands are dereferenced unchecked; a content built without them cannot get
    // this toolbar.
    return new MainToolbar(*content.commands(), content);
}

}  // namespace

WindowContentFactory WindowContentFactory::standard()
{
    WindowContentFactory factory;
    factory.sidebar = makeSidebar;
    factory.browser = makeBrowser;
    factory.inspector = makeInspector;
    factory.sheetPresenter = makeSheetPresenter;
    factory.toolbar = makeToolbar;
    return factory;
}

QWidget* WindowContentFactory::placeholderPane()
{
    return new TintedBlurView(TintedBlurView::paneTintAlpha);
}

}  // namespace tarn
