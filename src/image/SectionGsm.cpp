// General GSM and security parameters, bytes 2-44.
#include "ImageLayout.h"
#include "SectionSpans.h"

namespace kavel {

ImageSection GsmSection() {
    ImageSection s{QStringLiteral("gsm"), kGsmFirst, kGsmSize, {}};
    s.fields = {
        Field(QStringLiteral("ePIN"), 2, kNameFieldBytes, Codec::PaddedText),
        Field(QStringLiteral("eSMSPass"), 12, kNameFieldBytes, Codec::PaddedText),
        Field(QStringLiteral("eDTMFPass"), 22, kNameFieldBytes, Codec::PaddedText),
        Field(QStringLiteral("cbDTMFListOnly"), 32, 1, Codec::Flag),
        Field(QStringLiteral("cbSMSListOnly"), 33, 1, Codec::Flag),
        Field(QStringLiteral("cbGSMLowBalance"), 34, 1, Codec::Flag),
        Field(QStringLiteral("eGSMLowBalance"), 35, 1, Codec::SmallNumber),
        // Nine bytes up to the first connection; its position 9 is offset 45.
        Field(QStringLiteral("eBalansCode"), 36, 9, Codec::PaddedText),
    };
    return s;
}

} // namespace kavel
