#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

class QDialogButtonBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The buttons a question may offer; a set of them is their bitwise or (3 = Yes and No, 7 = all three).
struct QuestionButton {
    enum Enum { NONE = 0, YES = 1, NO = 2, CANCEL = 4 };
};

// The program's modal question: the question beside the style's question icon and up to three buttons.
// The answer is read with GetAnswer after exec(); it stays NONE when the user closes the question
// without choosing (Esc or the window's close button), which every caller must treat as "do nothing".
class DialogQuestion : public QDialog {
    Q_OBJECT
public:
    DialogQuestion(const QString& title, const QString& question, int buttons, int defaultButton,
                   QWidget* parent = nullptr, const QMap<int, QString>& captions = QMap<int, QString>());
    ~DialogQuestion() override;

    int GetAnswer() const { return mAnswer; }
    // The button of a code, or null when the set has none.
    QPushButton* GetButton(int code) const { return mButtons.value(code, nullptr); }

    // Asks with the application's name as title and returns the answer.
    static int Ask(QWidget* parent, const QString& question, int buttons, int defaultButton);

public slots:
    void handleYesClick();
    void handleNoClick();
    void handleCancelClick();

private:
    void AddButton(int code, const QMap<int, QString>& captions);
    void Answer(int code);

    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* lblImage = nullptr;
    QLabel* lblQuestion = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    int mAnswer = QuestionButton::NONE;
    QMap<int, QString> mDefaultCaptions;
    QMap<int, QPushButton*> mButtons;
};
