#include "sender/views/displays/arrangement_card_model.h"
