// The small dialog of the user-initiated update check.

#include "Updater.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace velmora {

void showUpdateCheckOutcome(const Updater::UserCheckOutcome& outcome) {
    // Holds the dialog now shown. Closing it deletes it (WA_DeleteOnClose) and clears this
    // pointer, so only one outcome dialog is ever open.
    static QPointer<QMessageBox> open;
    if (open) open->close();

    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Velmora updates"));
    // Feed notes and error texts are shown as written, never read as rich text.
    box->setTextFormat(Qt::PlainText);
    // Stays empty except for an available update with a web release page, and then no Open button
    // is added.
    QUrl releasePage;
    switch (outcome.kind) {
    case Updater::UserCheckOutcome::Kind::UpdateAvailable:
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("Velmora %1 is available (you have %2).")
                         .arg(outcome.release.version, QCoreApplication::applicationVersion()));
        if (!outcome.release.notes.isEmpty()) box->setInformativeText(outcome.release.notes);
        releasePage = outcome.release.releaseUrl;
        break;
    case Updater::UserCheckOutcome::Kind::UpToDate:
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("Velmora %1 is the newest version.").arg(QCoreApplication::applicationVersion()));
        break;
    case Updater::UserCheckOutcome::Kind::Failed:
        box->setIcon(QMessageBox::Warning);
        box->setText(QStringLiteral("Could not check for updates."));
        box->setInformativeText(outcome.error);
        break;
    case Updater::UserCheckOutcome::Kind::NotConfigured:
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("Update checks are not set up: no release feed is configured."));
        break;
    }
    if (!releasePage.isEmpty()) {
        QPushButton* openButton = box->addButton(QStringLiteral("Open Release Page"), QMessageBox::AcceptRole);
        // Captures the address by value and checks its scheme again before opening it. The box is
        // the context, so the connection goes away with the dialog.
        QObject::connect(openButton, &QPushButton::clicked, box, [releasePage]() {
            const QString scheme = releasePage.scheme().toLower();
            if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
                QDesktopServices::openUrl(releasePage);
        });
    }
    box->addButton(QMessageBox::Close);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // Non-modal: show() returns at once. The stay-on-top flag, raise and activate bring it in
    // front of other windows.
    box->setModal(false);
    open = box;
    box->show();
    box->raise();
    box->activateWindow();
}

}  // namespace velmora
