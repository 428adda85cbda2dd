#include "supabase_auth/login.h"

Login::Login(QWidget *parent)
    : PlaceholderPage(QStringLiteral("LOGIN"), parent)
{}
