#pragma once

#include <QDate>
#include <QString>

#include <utility>

// The application's identity: product, version, file format, platform and store codes, variant.
// The one instance is detail::ApplicationInfo::Instance(); it is a static of the concrete class and
// never deleted through this base.
class ApplicationInfoBase {
public:
    struct Platform {
        enum Enum { WINDOWS = 0, MAC = 1, LINUX = 2 };
    };

    // Requests to the online services carry the platform code; they were made for the Windows build,
    // so it stays 0 until those services learn about Linux.
    static constexpr int kPlatform = Platform::WINDOWS;

    virtual QString GetProductUrl() const = 0;
    virtual QString GetLogoResource() const = 0;
    virtual std::pair<int, int> GetDefaultCanvasSize() const = 0;
    virtual std::pair<int, int> GetSmallSize() const = 0;
    virtual QString GetExtraText() const = 0;
    virtual int GetMaxSafeBoundary() const { return 0; }

    QString GetProductId() const { return "tavrine"; }
    QString GetProductName() const { return "Tavrine 2"; }
    // The product name, followed by a blank and the variant unless it is empty or "Pro".
    QString GetApplicationName() const;
    QString GetVersionText() const;
    int GetVersionNumber() const { return kVersionMajor * 100 + kVersionMinor * 10 + kVersionPatch; }
    int GetFileFormatVersion() const { return 2; }
    bool GetBuildFlag() const { return false; }
    bool IsMediaReviewVersion() const { return false; }
    int GetPlatform() const { return kPlatform; }
    int GetDistributionStore() const { return 0; }

    // Empty while no variant is set.
    QString GetVariant() const;
    void SetVariant(const QString& variant) { mVariant = variant; }
    void ResetVariant() { mVariant = kNoVariant; }

    QString GetManualFileName() const { return "Tavrine_Manual_v.2.0.0.pdf"; }
    // The build date from the compiler's date text.
    QDate GetBuildDate() const;
    // Parses a compiler date text ("Mar  4 2026": month, day padded with a blank, year).
    static QDate ParseBuildDate(const QString& text);

    static constexpr int kVersionMajor = 2;
    static constexpr int kVersionMinor = 0;
    static constexpr int kVersionPatch = 1;
    static const char* const kNoVariant;

protected:
    ApplicationInfoBase() : mVariant(kNoVariant) {}
    ~ApplicationInfoBase() = default;

private:
    QString mVariant;
};

namespace detail {

class ApplicationInfo final : public ApplicationInfoBase {
public:
    static ApplicationInfo& Instance();

    // The product page on the configured site; empty while no site is configured.
    QString GetProductUrl() const override;
    QString GetStoreProductId() const { return QString(); }
    QString GetLogoResource() const override { return ":/images/tavrine_logo.png"; }
    std::pair<int, int> GetDefaultCanvasSize() const override { return {2000, 1500}; }
    std::pair<int, int> GetSmallSize() const override { return {800, 600}; }
    QString GetExtraText() const override { return QString(); }
    int GetMaxSafeBoundary() const override { return 0; }

private:
    ApplicationInfo() = default;
};

} // namespace detail
