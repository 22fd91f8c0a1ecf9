#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tarn {

class AppState;
class SelectableText;

// The empty sidebar's word on why there are no accounts: the configuration file could
// not be read. It stays while the state says so and no account has been added, with
// where the user's file is now (selectable, to paste into an editor or a terminal),
// what to do, what was wrong with the file, and a button that opens its folder in
// the file manager. A screen reader hears it as an alert when it appears.
class ConfigReadFailureNotice : public QWidget {
    Q_OBJECT

public:
    explicit ConfigReadFailureNotice(AppState& state, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    SelectableText* fileText() const { return m_file; }
    QLabel* adviceLabel() const { return m_advice; }
    SelectableText* reasonText() const { return m_reason; }
    QPushButton* openFolderButton() const { return m_openFolder; }

    // Shows what the state says now, or hides itself when there is nothing to say.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppState& m_state;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    SelectableText* m_file = nullptr;
    QLabel* m_advice = nullptr;
    SelectableText* m_reason = nullptr;
    QPushButton* m_openFolder = nullptr;
};

}  // namespace tarn
