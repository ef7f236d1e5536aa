// Gallery states of the style table: the text styles, foreground levels and
// system colours, and every symbol of the icon table.

#include "Gallery.h"

#include "Icons.h"
#include "PlainText.h"
#include "Style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

using namespace velmora::views;

// Builds two gallery states from the style table. styleText stacks one label per text style in
// that style's font, then a row of Callout labels coloured by each foreground level, then a row
// coloured by each system colour. symbols lays every name from symbolNames into a twelve-column
// grid as an 18-pixel pixmap in the primary foreground, with the name as its tooltip.
VELMORA_GALLERY_STATE(styleText, "style-text", 360, 300) {
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(4);
    const std::pair<TextStyle, const char*> styles[] = {
        {TextStyle::LargeTitle, "Large title 26"}, {TextStyle::Title2, "Title 2 17"},
        {TextStyle::Headline, "Headline 13 bold"}, {TextStyle::Body, "Body 13"},
        {TextStyle::Callout, "Callout 12"},       {TextStyle::Subheadline, "Subheadline 11"},
        {TextStyle::Caption, "Caption 10"},       {TextStyle::Caption2, "Caption 2 10"}};
    for (const auto& [style, text] : styles) {
        QLabel* label = plainLabel(QString::fromLatin1(text), root);
        // The caption is only a label; the font set here is what the state actually shows.
        label->setFont(Style::font(style));
        layout->addWidget(label);
    }
    // The foreground levels go in their own zero-margin row widget, which is added to the column
    // as a single item.
    auto* levels = new QWidget(root);
    auto* row = new QHBoxLayout(levels);
    row->setContentsMargins(0, 0, 0, 0);
    const std::pair<Foreground, const char*> foregrounds[] = {{Foreground::Primary, "Primary"},
                                                              {Foreground::Secondary, "Secondary"},
                                                              {Foreground::Tertiary, "Tertiary"},
                                                              {Foreground::Quaternary, "Quaternary"}};
    for (const auto& [level, text] : foregrounds) {
        QLabel* label = plainLabel(QString::fromLatin1(text), levels);
        label->setFont(Style::font(TextStyle::Callout));
        // Colour is set on a copy of the label's palette, changing only WindowText, the role
        // QLabel draws its text with.
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Style::foreground(level));
        label->setPalette(p);
        row->addWidget(label);
    }
    layout->addWidget(levels);
    auto* colors = new QWidget(root);
    auto* colorRow = new QHBoxLayout(colors);
    colorRow->setContentsMargins(0, 0, 0, 0);
    const std::pair<SystemColor, const char*> systemColors[] = {{SystemColor::Blue, "Blue"},
                                                                {SystemColor::Green, "Green"},
                                                                {SystemColor::Red, "Red"},
                                                                {SystemColor::Purple, "Purple"},
                                                                {SystemColor::Orange, "Orange"},
                                                                {SystemColor::Accent, "Accent"}};
    for (const auto& [c, text] : systemColors) {
        QLabel* label = plainLabel(QString::fromLatin1(text), colors);
        label->setFont(Style::font(TextStyle::Callout));
        QPalette p = label->palette();
        // This uses the same palette approach as the foreground row, with the system colour in
        // place of a level.
        p.setColor(QPalette::WindowText, Style::color(c));
        label->setPalette(p);
        colorRow->addWidget(label);
    }
    layout->addWidget(colors);
    layout->addStretch();
    return root;
}

VELMORA_GALLERY_STATE(symbols, "style-symbols", 400, 280) {
    auto* root = new QWidget;
    auto* grid = new QGridLayout(root);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(6);
    const QStringList names = symbolNames();
    // With 12 columns, index i goes to row i / 12 and column i % 12. For example, i = 13 lands at
    // row 1, column 1.
    const int columns = 12;
    for (int i = 0; i < names.size(); ++i) {
        auto* icon = new QLabel(root);
        icon->setPixmap(symbolPixmap(names[i], 18, Style::foreground(Foreground::Primary)));
        setPlainToolTip(icon, names[i]);
        grid->addWidget(icon, i / columns, i % columns);
    }
    // The stretch goes on the row after the icons. With 30 names the icons fill rows 0 to 2, and
    // row 3 (30 / 12 + 1) takes the spare height so the icons stay packed at the top.
    grid->setRowStretch(names.size() / columns + 1, 1);
    return root;
}
