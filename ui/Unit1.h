// The main window: every control, one handler per control event, and the tool's state
// (the image, its view text and the selected position).
#pragma once

#include "image/ImageLoader.h"
#include "ui/Dialogs.h"

#include <QByteArray>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace zebrin {

class MaskEdit;
class PositionList;
class TextViewer;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Without `dialogs` the window uses the real Qt dialogs.
    explicit TForm1(std::unique_ptr<Dialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls, named by role.
    QLabel* Label1;
    QLabel* Label4;
    QPushButton* B_load;
    QPushButton* B_SAVE;
    QPushButton* B_FONT;
    QRadioButton* cmc1;
    QRadioButton* cmc2;
    QRadioButton* cmc3;
    QPushButton* B_sear;
    QLineEdit* Edit1;
    QLabel* HEX;
    PositionList* List1;
    QPushButton* b_add;
    MaskEdit* edit3;
    QPushButton* b_del;
    QLabel* Label2;
    QPushButton* b_up;
    QLabel* Label3;
    MaskEdit* Edit;
    MaskEdit* edit2;
    QPushButton* b_down;
    QLabel* Label5;
    TextViewer* RTF;
    QProgressBar* pbar;

    // The state.
    Bytes loaded;
    QByteArray viewtext;
    std::int32_t selpos = 0;

    // Shared by the handlers.
    void spracuj();
    void dectohex(std::int64_t position);
    std::uint16_t ch2dec(std::uint8_t first, std::uint8_t second) const;

    bool isLoading() const { return loading_; }

    // LOAD after its dialog: loads the file of that name (also a file dropped on the window).
    void loadFile(const std::filesystem::path& file);

public slots:
    void B_loadClick();
    void B_SAVEClick();
    void B_FONTClick();
    void B_searClick();
    void List1Click();
    void EditChange();
    void b_upClick();
    void b_downClick();
    void b_addClick();
    void b_delClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The view text as characters, for the core's functions.
    [[nodiscard]] std::string_view viewText() const {
        return {viewtext.constData(), static_cast<std::size_t>(viewtext.size())};
    }

    void createControls();
    void setTabOrder();
    void createShortcuts();
    void setToolTips();
    // Runs one action; an error it throws ends it and is shown in the error box.
    void runAction(const std::function<void()>& action);
    void stepSongLength(int direction);
    int selectedEntry() const; // the lowest selected index; throws when none is

    std::unique_ptr<Dialogs> dialogs_;
    bool loading_ = false;
    bool closeRequested_ = false;
};

// The one window of the program, as the tool's units know it.
extern TForm1* Form1;

} // namespace zebrin
