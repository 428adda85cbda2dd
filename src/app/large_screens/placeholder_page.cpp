/*
 * Lays out a page with only a title bar at its top; the stretch below takes up the remaining
 * height.
 */
#include "large_screens/placeholder_page.h"

#include "controls/app_bar.h"

#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new AppBar(title, this);
    layout->addWidget(m_bar);
    layout->addStretch(1);
}

QString PlaceholderPage::title() const
{
    return m_bar->title();
}
