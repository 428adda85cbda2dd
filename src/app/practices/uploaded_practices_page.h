#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "UPLOADED PRACTICES" with its title only.
class UploadedPracticesPage final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadedPracticesPage)

public:
    explicit UploadedPracticesPage(QWidget *parent = nullptr);
};
