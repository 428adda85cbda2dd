#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "DOWNLOADED PRACTICES" with its title only.
class DownloadedPractices final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadedPractices)

public:
    explicit DownloadedPractices(QWidget *parent = nullptr);
};
