// Gallery states of the share buttons: the bordered one of the action row and
// the plain one of the start page with its highlight part-way along the title.

#include "Gallery.h"

#include "ShareButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace velmora::views;

VELMORA_GALLERY_STATE(shareButtons, "share-buttons", 260, 90) {
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(14);
    auto* borderedRow = new QHBoxLayout;
    auto* bordered = new ShareButton({QStringLiteral("Share"), QStringLiteral("square.and.arrow.up"),
                                      QStringLiteral("text"), ShareButtonConfig::Style::Bordered, std::nullopt, {}},
                                     root);
    bordered->setFixedHeight(21);
    borderedRow->addWidget(bordered);
    borderedRow->addStretch();
    layout->addLayout(borderedRow);

    auto* plainRow = new QHBoxLayout;
    auto* plain = new ShareButton({QStringLiteral("Send to a friend"), QStringLiteral("square.and.arrow.up"),
                                   QStringLiteral("text"), ShareButtonConfig::Style::Plain,
                                   QStringLiteral("Share velmora"), {}},
                                  root);
    for (int i = 0; i < 4; ++i) plain->advanceShine();
    plainRow->addWidget(plain);
    plainRow->addStretch();
    layout->addLayout(plainRow);
    layout->addStretch();
    return root;
}
