/*
 * Defines the constructor and destructor where the service headers are included, since destroying
 * a unique_ptr needs a complete type.
 */
#include "platform/Services.h"

#include "platform/AdService.h"
#include "platform/AudioService.h"
#include "platform/KeyValueStore.h"
#include "platform/Localisation.h"
#include "platform/PoolService.h"
#include "platform/SettingsCache.h"
#include "platform/TweenService.h"
#include "platform/VibrationService.h"

Services::Services() = default;
Services::~Services() = default;
