// Help > Language: the installed interface languages, the current one checked.
#include "qt/main_window/main_window.h"

#include "qt/startup/language_manager.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPointer>

void MainWindow::AddLanguageMenu(QMenu* help)
{
    mpMenuLanguage = new QMenu(tr("Language"), this);
    mpMenuLanguage->setObjectName(QStringLiteral("menuHelp_language"));
    mpLanguageGroup = new QActionGroup(this);
    // One language at a time, yet none checked when the stored choice is no longer installed.
    mpLanguageGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    FillLanguageMenu();
    // New catalogues (an online update) change the list; the manager outlives this window.
    QPointer<MainWindow> self(this);
    LanguageManager::Instance().AddCallback(thread(), [self]() {
        if (self)
            self->FillLanguageMenu();
    });
    connect(mpMenuLanguage, &QMenu::aboutToShow, this, [this]() {
        const QList<QAction*> entries = mpLanguageGroup->actions();
        const int current = LanguageManager::Instance().GetCurrentIndex();
        if (current >= 0 && current < entries.size())
            entries[current]->setChecked(true);
        else if (QAction* checked = mpLanguageGroup->checkedAction())
            checked->setChecked(false);
    });
    help->addMenu(mpMenuLanguage);
}

void MainWindow::FillLanguageMenu()
{
    mpMenuLanguage->clear();
    for (QAction* action : mpLanguageGroup->actions())
        mpLanguageGroup->removeAction(action);
    const std::vector<LanguageManager::Language>& languages = LanguageManager::Instance().GetLanguages();
    for (int i = 0; i < int(languages.size()); ++i) {
        // Native names: a user who cannot read the current language still finds their own.
        QAction* action = mpMenuLanguage->addAction(languages[std::size_t(i)].nativeName);
        action->setCheckable(true);
        mpLanguageGroup->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, i](bool) { LanguageManager::Instance().SetLanguage(i, this); });
    }
}
