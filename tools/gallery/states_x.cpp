// Gallery states of the X views: the context line with a long tweet (cut to two
// lines), with only an author name, and with neither; logos at several sizes.

#include "Gallery.h"

#include "XViews.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace velmora::views;

// Builds two gallery states for the X views. xContext stacks three TwitterSkillContextView rows:
// one from a skill with handle, author name and long tweet text, one with only a name and short
// text, and one from a default Skill with no tweet fields. xLogo lines up XTwitterLogoView at
// sizes 12, 16, 24 and 36, centred vertically.
VELMORA_GALLERY_STATE(xContext, "x-context", 320, 150) {
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(12);
    velmora::Skill full;
    full.setTweetAuthorHandle(QStringLiteral("skillsmith"));
    full.setTweetAuthorName(QStringLiteral("Skill Smith"));
    // The text runs past two lines at this state's 320-pixel width and contains markup-like
    // characters.
    full.setTweetText(QStringLiteral("Just shipped a skill that turns any design brief into a component library "
                                     "with tokens, docs and tests <b>not bold</b> & more text that runs on and on "
                                     "past the second line so it is cut."));
    velmora::Skill nameOnly;
    nameOnly.setTweetAuthorName(QStringLiteral("Only A Name"));
    nameOnly.setTweetText(QStringLiteral("Short tweet."));
    layout->addWidget(new TwitterSkillContextView(full, root));
    layout->addWidget(new TwitterSkillContextView(nameOnly, root));
    layout->addWidget(new TwitterSkillContextView(velmora::Skill(), root));
    layout->addStretch();
    return root;
}

VELMORA_GALLERY_STATE(xLogo, "x-logo", 160, 60) {
    auto* root = new QWidget;
    auto* layout = new QHBoxLayout(root);
    layout->setContentsMargins(10, 10, 10, 10);
    for (int size : {12, 16, 24, 36}) layout->addWidget(new XTwitterLogoView(size, root), 0, Qt::AlignVCenter);
    layout->addStretch();
    return root;
}
