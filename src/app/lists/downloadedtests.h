#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "DOWNLOADED EXAMS" with its title only.
class Downloadedtests final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Downloadedtests)

public:
    explicit Downloadedtests(QWidget *parent = nullptr);
};
