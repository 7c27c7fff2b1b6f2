/*
 * Asks the user which side's data survives, in a modal message box behind the abstract prompt
 * interface. standard() hands out one shared prompt object, while each question builds its own
 * box.
 */
#include "KSDataChoicePrompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

class MessageBoxPrompt : public KSDataChoicePrompt
{
public:
    Choice askWhatDataToUse() override
    {
        QMessageBox box;
        box.setTextFormat(Qt::PlainText);
        box.setIcon(QMessageBox::Question);
        box.setText(QApplication::translate("KSDataChoicePrompt", "What data do you want to use?"));
        box.setInformativeText(QApplication::translate(
            "KSDataChoicePrompt", "Local Data is stored on this device. Server Data is stored on the server side. "
                                  "Please choose what data you want to use on all your devices."));
        QPushButton *server =
            box.addButton(QApplication::translate("KSDataChoicePrompt", "Use Server Data"), QMessageBox::ActionRole);
        box.addButton(QApplication::translate("KSDataChoicePrompt", "Use Local Data"), QMessageBox::ActionRole);
        // No escape button: either answer deletes one side's files, so only a click chooses.
        box.setDefaultButton(server);
        box.exec();
        // Only a click on the server button yields UseServerData; every other outcome of exec()
        // maps to UseLocalData.
        return box.clickedButton() == server ? UseServerData : UseLocalData;
    }
};

}  // namespace

KSDataChoicePrompt &KSDataChoicePrompt::standard()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static MessageBoxPrompt prompt;
    return prompt;
}
