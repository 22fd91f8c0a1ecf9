#include "ui/window/WidgetUiServices.h"

#include "app/text/L10n.h"
#include "ui/sheets/AlertSheet.h"
#include "ui/sheets/StorageProvider.h"
#include "ui/window/AlertAwaiter.h"
#include "ui/window/DesktopLauncher.h"
#include "ui/window/DialogAwaiter.h"
#include "ui/window/FileChooserFit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QSet>

namespace tarn {

namespace {

// The names in a chooser's name field as Qt's own chooser reads them: each one in
// quotes ("a.txt" "b c.txt"), or the whole text as one name.
QStringList typedNames(const QString& text)
{
    if (!text.contains(QLatin1Char('"'))) {
        return {text};
    }
    QStringList names;
    const QStringList pieces = text.split(QLatin1Char('"'));
    for (qsizetype index = 1; index < pieces.size(); index += 2) {
        if (!pieces.at(index).isEmpty()) {
            names.append(pieces.at(index));
        }
    }
    return names;
}

// Qt's own chooser takes the rows its list highlights over the names typed in its
// name field: names typed in quotes beside a highlighted row were dropped, a
// mistyped one too, without a word. Here the field, once it names other files than
// the highlighted rows, is what is chosen: Qt then reads every typed name, and names
// one that is no file there in its own warning, the chooser still open.
class FileChooser : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        if (fileMode() == ExistingFiles || fileMode() == ExistingFile) {
            preferTypedNames();
        }
        QFileDialog::accept();
    }

private:
    void preferTypedNames()
    {
        // Absent while the desktop's own chooser serves.
        auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
        if (field == nullptr || list == nullptr || list->selectionModel() == nullptr || field->text().isEmpty()) {
            return;
        }
        const QStringList typed = typedNames(field->text());
        QStringList highlighted;
        for (const QModelIndex& row : list->selectionModel()->selectedRows()) {
            highlighted.append(row.data().toString());
        }
        if (QSet<QString>(typed.begin(), typed.end()) != QSet<QString>(highlighted.begin(), highlighted.end())) {
            list->selectionModel()->clearSelection();
        }
    }
};

// A chooser that the waiting coroutine owns (see chosenFiles). Qt picks the
// desktop's own chooser where the desktop offers one, and its own otherwise.
QFileDialog* makeFileDialog(QWidget* parent, const QString& title)
{
    auto* dialog = new FileChooser(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    FileChooserFit::install(dialog);
    return dialog;
}

// Opens the chooser and gives what was chosen: nothing when it was cancelled or went
// with its window. The chooser is deleted afterwards, on a later turn of the event
// loop, never inside one of its own signals.
QCoro::Task<QStringList> chosenFiles(QFileDialog* opened)
{
    const QPointer<QFileDialog> dialog = opened;
    DialogAwaiter ended(dialog);
    const int result = co_await ended;
    if (!dialog) {
        co_return QStringList();
    }
    const QStringList files = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    co_return files;
}

}  // namespace

WidgetUiServices::WidgetUiServices(QWidget* dialogParent)
    : m_dialogParent(dialogParent)
    , m_launchPatience(DesktopLauncher::defaultPatience)
{
}

QWidget* WidgetUiServices::dialogParent() const
{
    return m_dialogParent ? m_dialogParent.data() : QApplication::activeWindow();
}

QCoro::Task<std::vector<std::filesystem::path>> WidgetUiServices::chooseFiles(FileChoice choice)
{
    QFileDialog* dialog = makeFileDialog(dialogParent(), choice.title);
    dialog->setFileMode(choice.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!choice.nameFilters.isEmpty()) {
        dialog->setNameFilters(choice.nameFilters);
    }
    const QStringList chosen = co_await chosenFiles(dialog);
    std::vector<std::filesystem::path> files;
    for (const QString& file : chosen) {
        files.push_back(toPath(file));
    }
    co_return files;
}

QCoro::Task<std::optional<std::filesystem::path>> WidgetUiServices::chooseFolder(QString title)
{
    QFileDialog* dialog = makeFileDialog(dialogParent(), title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList chosen = co_await chosenFiles(dialog);
    co_return chosen.isEmpty() ? std::nullopt : std::optional(toPath(chosen.constFirst()));
}

QCoro::Task<std::optional<std::filesystem::path>> WidgetUiServices::chooseSaveFile(QString title,
                                                                                   QString proposedName,
                                                                                   QStringList nameFilters)
{
    QFileDialog* dialog = makeFileDialog(dialogParent(), title);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (!nameFilters.isEmpty()) {
        dialog->setNameFilters(nameFilters);
    }
    dialog->selectFile(proposedName);
    const QStringList chosen = co_await chosenFiles(dialog);
    co_return chosen.isEmpty() ? std::nullopt : std::optional(toPath(chosen.constFirst()));
}

QCoro::Task<bool> WidgetUiServices::showAlert(Alert alert)
{
    SheetPresenter* presenter = m_sheetPresenter;
    if (presenter == nullptr) {
        // No window content to ask in.
        co_return false;
    }
    auto* sheet = new AlertSheet(alert);
    const QPointer<SheetPresenter> host(presenter);
    const QPointer<AlertSheet> shown(sheet);
    // Answered by a button or Return; Escape and a click beside it dismiss it.
    QObject::connect(sheet, &AlertSheet::answered, presenter, [host, shown] {
        if (host && shown) {
            host->dismissUnflagged(shown);
        }
    });
    presenter->presentUnflagged(sheet, [shown] {
        if (shown) {
            shown->dismiss();
        }
    });
    AlertAwaiter answered(shown.data());
    const bool confirmed = co_await answered;
    co_return confirmed;
}

UiServices::ClipboardContents WidgetUiServices::clipboard()
{
    ClipboardContents contents;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr) {
        return contents;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            contents.files.push_back(toPath(url.toLocalFile()));
        }
    }
    for (const QString& format : data->formats()) {
        if (format.startsWith(QLatin1String("image/"))) {
            contents.images.push_back({format, data->data(format)});
        }
    }
    if (contents.images.empty() && data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull()) {
            QBuffer buffer(&contents.imageAsPng);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
    }
    if (data->hasText()) {
        contents.text = data->text();
    }
    return contents;
}

void WidgetUiServices::setLauncher(QString program, std::chrono::milliseconds patience)
{
    m_launcher = std::move(program);
    m_launchPatience = patience;
}

QCoro::Task<UiServices::LaunchOutcome> WidgetUiServices::openWithDefaultApplication(std::filesystem::path file)
{
    QCoro::Task<LaunchOutcome> launching = DesktopLauncher::open(std::move(file), m_launcher, m_launchPatience);
    const LaunchOutcome outcome = co_await launching;
    co_return outcome;
}

void WidgetUiServices::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

void WidgetUiServices::beep()
{
    QApplication::beep();
}

bool WidgetUiServices::canAddAccount(const Url& endpoint, const std::string& region) const
{
    return StorageProvider::serves(StorageProvider::all(), endpoint, region);
}

std::filesystem::path WidgetUiServices::toPath(const QString& fileName)
{
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

QString WidgetUiServices::toFileName(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

}  // namespace tarn
