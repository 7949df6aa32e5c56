// A title folder's listing text through the upload plan: every file planned is one the folder lists.
#include "FuzzSupport.h"

#include "core/IconPlan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    // The listing is decoded once here, so every check below compares names against the same text
    // the plan functions read.
    const QString listing = QString::fromUtf8(bytes.constData(), bytes.size());
    const int highest = IconPlan::highestVariant(listing);
    // Only two results are allowed: 41 exactly when the listing names icon0_21.png, 21 otherwise.
    FUZZ_CHECK(highest == 21 || highest == 41);
    FUZZ_CHECK((highest == 41) == listing.contains(QLatin1String("icon0_21.png")));
    for (const QString& name : IconPlan::iconList(listing) + IconPlan::pictureList(listing))
        FUZZ_CHECK(listing.contains(name));
    for (const IconPlan::Variant& v : IconPlan::iconVariants(listing) + IconPlan::pictures(listing)) {
        FUZZ_CHECK(v.number >= 0 && v.number <= highest);
        // Each flag must match the listing both ways, so a planned format is never one the folder
        // lacks.
        FUZZ_CHECK(v.png == listing.contains(v.base + QLatin1String(".png")));
        FUZZ_CHECK(v.dds == listing.contains(v.base + QLatin1String(".dds")));
    }
    return 0;
}
