#pragma once
// Rejects every open dialog of the application, in the order of its top-level widgets, the way attached
// sheets are cancelled before a quit. Nothing without a widget application.

void kxDismissAllAttachedSheets();
