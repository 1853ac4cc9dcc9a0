#pragma once

#include <QString>

// The writable per-user data folder of the application, without a trailing separator; the settings
// file and all other user data folders lie under it.
QString user_data_path();

// The platform's writable pictures folder; empty when the platform has none.
QString platform_pictures_path();
