#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "MY EXAMS" with its title only.
class Mytests final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Mytests)

public:
    explicit Mytests(QWidget *parent = nullptr);
};
