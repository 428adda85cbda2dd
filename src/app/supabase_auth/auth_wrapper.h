#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the sign-in gate, the application's first screen.
class AuthWrapper final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthWrapper)

public:
    explicit AuthWrapper(QWidget *parent = nullptr);
};
