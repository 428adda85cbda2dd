#include "constants/colors.h"

namespace Colors {

const QColor primary = QColor::fromRgba(0xFFF9F5F3);
const QColor secondary = QColor::fromRgba(0xFF6282A3);
const QColor accent = QColor::fromRgba(0xFFD17B1A);
const QColor extra = QColor::fromRgba(0xFFC6E0FF);
const QColor white = QColor::fromRgba(0xFFFFFFFF);
const QColor black = QColor::fromRgba(0xFF000000);

const QColor disabled = QColor::fromRgba(0xFF9E9E9E);
const QColor disabledFill = QColor::fromRgba(0xFFBDBDBD);
const QColor disabledText = QColor::fromRgba(0xFF757575);
const QColor mutedText = QColor::fromRgba(0xFF616161);
const QColor divider = QColor::fromRgba(0xFFE0E0E0);
const QColor fieldFill = QColor::fromRgba(0xFFEEEEEE);
const QColor toolbarFill = QColor::fromRgba(0xFFF5F5F5);
const QColor cardOutline = QColor::fromRgba(0xFFD0D0D0);
const QColor tileOutline = QColor::fromRgba(0xFFDDDDDD);

const QColor error = QColor::fromRgba(0xFFB3261E);
const QColor fieldError = QColor::fromRgba(0xFFB00020);
const QColor danger = QColor::fromRgba(0xFFC62828);
const QColor success = QColor::fromRgba(0xFF2E7D32);
const QColor warning = QColor::fromRgba(0xFFEF6C00);

const QColor selectedFill = QColor::fromRgba(0xFFBBDEFB);
const QColor selectedText = QColor::fromRgba(0xFF1976D2);
const QColor toolbarIcon = QColor::fromRgba(0xDE000000);

const QColor shadow = QColor::fromRgba(0x5A000000);
const QColor faintOutline = QColor::fromRgba(0x1E000000);
const QColor faintLine = QColor::fromRgba(0x3C000000);
const QColor pressedTint = QColor::fromRgba(0x14000000);
const QColor imagePanel = QColor::fromRgba(0xE6000000);
const QColor veilText = QColor::fromRgba(0xB3FFFFFF);
const QColor dialogBarrier = QColor::fromRgba(0xB2000000);
const QColor noticeBarrier = QColor::fromRgba(0x8A000000); // black at 54 %

const QColor offlineFill = QColor::fromRgba(0xFFFFF3E0);
const QColor offlineOutline = QColor::fromRgba(0xFFFB8C00);
const QColor offlineIcon = QColor::fromRgba(0xFFE65100);

const QColor batteryFull = QColor::fromRgba(0xFF4CAF50);
const QColor batteryLow = QColor::fromRgba(0xFFFFC107);
const QColor batteryCritical = QColor::fromRgba(0xFFF44336);
const QColor batteryCharging = QColor::fromRgba(0xFF2196F3);

} // namespace Colors
