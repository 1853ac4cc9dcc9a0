#pragma once

#include "core/text_config_reader.h"

#include <QString>

#include <memory>

class RemoteData;

// What the online gallery dictates: the largest width and height of a published picture and its JPEG
// quality, plus the gallery's publish and account addresses. Loaded from "Data/gallery.dat" (else the
// built-in default) and refreshed once per run from the service, when one is configured. All three
// copies are enciphered in the byte form of the service cipher. GUI thread only.
class GalleryConfig {
public:
    static constexpr int kDefaultMaxSize = 1600;
    static constexpr int kDefaultCompression = 99;
    static constexpr int kLargestSize = 16384;
    static constexpr qint64 kMaxBytes = 64 * 1024;

    // The program's one configuration, built on first use.
    static GalleryConfig& Instance();

    // Loads and starts the download. The program uses Instance(); tests build their own.
    GalleryConfig();
    ~GalleryConfig();
    GalleryConfig(const GalleryConfig&) = delete;
    GalleryConfig& operator=(const GalleryConfig&) = delete;

    // Values outside 1..16384 (sizes) and 0..100 (quality) give the defaults.
    int GetPicMaxWidth() const;
    int GetPicMaxHeight() const;
    int GetPicCompression() const;
    QString GetListUrl() const;
    QString GetPublishUrl() const;

    // Empty when the text is usable, else why it is refused (a size of 0 or less, or too large).
    static QString CheckText(const QString& text);
    static QString StoredPath();
    RemoteData* GetRemoteData() const { return mpRemoteData.get(); }

private:
    void Load();
    void OnDownloaded(const QByteArray& body);

    std::unique_ptr<RemoteData> mpRemoteData;
    std::unique_ptr<TextConfigReader> mpReader;
};
