#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace tarn {

class IconView;

// What stands for a file no view can show: its type's icon, its name, its type's
// description and size, and a button that hands the local copy to the desktop's
// default application for it (the desktop offers no quick look of its own).
class FileCardPreview : public QWidget {
    Q_OBJECT

public:
    struct File {
        std::string key;
        std::string mimeType;  // the type the choice went by
        std::int64_t size = 0;
        std::filesystem::path localCopy;  // empty when there is none to open
    };

    FileCardPreview(File file, std::function<void(const std::filesystem::path&)> openWithDefaultApplication,
                    QWidget* parent = nullptr);

    // Stands for another file.
    void setFile(File file);

    QString nameText() const;
    QString detailText() const;
    // Absent when there is no local copy or nothing to open it with.
    QPushButton* openButton() const;

    // The type's description in the interface language where the system has one,
    // else the type itself.
    static QString typeDescription(const std::string& mimeType);

private:
    IconView* m_icon;
    QLabel* m_name;
    QLabel* m_detail;
    // Made when there is something to open a file with; shown while there is a copy.
    QPushButton* m_open = nullptr;
    QWidget* m_openSpacing = nullptr;
    std::filesystem::path m_localCopy;
};

}  // namespace tarn
