/*
 * Defines the string keys of the clipfeed namespace and lets a caller walk them by number. Each
 * constant is a fixed pointer to a string literal, and a private table lists the addresses of
 * those constants in the order they are defined. ParameterKeyCount takes its result from the size
 * of the table, and ParameterKey uses that count as its bound before it reads an entry. A loop
 * from 0 up to the count therefore reaches each of the 118 keys once. Nothing here changes after
 * start-up, so the two functions can be called in either order.
 */
#include "kavro/Clipfeed/ClipfeedKeys.h"

namespace kavro::clipfeed {

// Both consts matter: the first stops writes to the characters, the second stops the constant from
// being pointed elsewhere. A const at namespace scope is private to its source file unless an
// earlier declaration marks it extern, so other files can link to these only if such a declaration
// comes before this point.
const char* const kRDCInputSizeReduction = "sizeReduction";
const char* const kRDCColorMatrix = "colorMatrix";
// The text cannot be worked out from the constant's name: kRDCDenoise holds "REDimageDenoise" and
// kRDCOLPF holds "REDLowPassFilter". Use the constant in code, because a mistyped literal still
// compiles and merely names a different key.
const char* const kRDCDenoise = "REDimageDenoise";
const char* const kRDCDetail = "REDimageDetail";
const char* const kRDCOLPF = "REDLowPassFilter";
const char* const kInPointFrameNumber = "InPointFrameNumber";
const char* const kOutPointFrameNumber = "OutPointFrameNumber";
const char* const kInHandleSize = "InHandleSize";
const char* const kOutHandleSize = "OutHandleSize";
// Capitals can differ between constant and text: kClipStartTimeCode holds "ClipStartTimecode",
// while kClipTimescale holds "ClipTimeScale". An exact comparison treats the other spelling as
// another key.
const char* const kClipStartTimeCode = "ClipStartTimecode";
const char* const kClipSourceFrameRate = "SourceClipFrameRate";
const char* const kClipFrameCount = "SourceClipFrameCount";
const char* const kSingleClipSelected = "SingleClipSelected";
const char* const kAVCHDLite = "ClipisAVCHDLite";
const char* const kAVCHDLiteEnable = "EnableAVCHDLite";
const char* const kClipTimescale = "ClipTimeScale";
const char* const kClipFrameDuration = "ClipFrameDuration";
// The "com.kavro." prefix is part of the key and must be kept in any lookup. It does not follow
// the grouping of the constants: kTrackWidth carries it, but its neighbour kMOVPulldown does not.
const char* const kSourceClipInterlace = "com.kavro.sourceClipInterlace";
const char* const kSourceCodecFourCC = "com.kavro.codecFourCC";
// This text is also the first 17 characters of the next key, "AudioChannelRemixEnable". Keys have
// to be compared whole, since a prefix test for this one would accept both.
const char* const kProcessAudioRemix = "AudioChannelRemix";
const char* const kRDCAudioRemapEnable = "AudioChannelRemixEnable";
const char* const kAudioGain = "AudioGain";
const char* const kProcessAudioResample = "AudioSpeedChangeResample";
const char* const kRDCCenterCrop = "imageResizeCropZoom";
const char* const kRDCCenterLeft = "imageResizeCropCenterLeft";
const char* const kRDCCenterBottom = "imageResizeCropCenterBottom";
const char* const kRDCPixelAspectRatio = "imageResizePixelAspect";
const char* const kRDCResizedHeight = "imageResizeHeight";
const char* const kRDCResizedWidth = "imageResizeWidth";
const char* const kRDCImageSizeEnable = "imageResizeEnable";
const char* const kRDCFisheyeRemovalEnable = "fisheyeRemovalEnable";
const char* const kRDCPreserveHorizontalFov = "PreserveHorizontalFov";
const char* const kRDCAutoDevelopVantel = "AutoDevelopVantel";
const char* const kRDCFrameHeight = "imageResizeFrameHeight";
const char* const kRDCFrameWidth = "imageResizeFrameWidth";
// Distinct from kRDCImageSizeEnable, whose text is "imageResizeEnable". The two strings are
// separate keys, so a value stored under one is not found under the other.
const char* const kRDCImageFrameEnable = "imageResizeFrameEnable";
const char* const kRDCImageFlipHorizontal = "imageResizeFlipHorizontal";
const char* const kRDCImageFlipVertical = "imageResizeFlipVertical";
const char* const kRDCSpeedChangeEnable = "RateChangeEnable";
const char* const kRDCSpeedChangeRate = "ProcessChangedRate";
const char* const kPRCSpeedChangeAllow = "ProcessAllowChangeRate";
const char* const kRDCSourceRotation = "SourceRotation";
const char* const kMOVDeinterlace = "videoDeinterlaceEnable";
const char* const kMOVPulldown = "videoPulldownType";
const char* const kTrackWidth = "com.kavro.trackwidth";
const char* const kRDCMetaDecodeCurve = "metadataDecodeCurve";
const char* const kRDCBlackLevel = "blacklevel";
const char* const kRDCcurveCineonBlack = "cineonBlack";
const char* const kRDCcurveCineonWhite = "cineonWhite";
// "gamma" and "log" are plain words with no prefix, so a new key that shares a container with them
// must not reuse such a word.
const char* const kRDCcurveGammaValue = "gamma";
const char* const kRDCcurveLogValue = "log";
const char* const kRDCcurveType = "curveType";
const char* const kRDCSourceEncodeCurve = "sourceEncodeCurve";
const char* const kEncodeQuality = "encodeQuality";
// Four keys start with "SXEncoding": this one, then the same text followed by "_1", "Input" and
// "Max". They stay distinct only as complete strings.
const char* const kEncodeFormat = "SXEncoding";
const char* const kEncodeFormat_1 = "SXEncoding_1";
const char* const kEncodeFormattoInput = "SXEncodingInput";
const char* const kMaxEncodeFormat = "SXEncodingMax";
const char* const kDestinationFolder = "inputDestinationFolder";
const char* const kFileReplacementRule = "inputReplacementRule";
const char* const kFileExtensionPattern = "inputFileExtensionPattern";
const char* const kDebayerFilter = "debayerFilter";
const char* const kDPXFrameStart = "dpxStartFrameNumber";
const char* const kLimitYUV = "SXEncodeLimitYUV";
const char* const kSwapInterlaceChroma = "SXSwapInterlaceChroma";
const char* const kFilter420To422 = "SXBlend420To422Chroma";
const char* const kQTWrapSize = "QTHalfSize";
const char* const kSXHDDecodeOverride = "decodeOverride";
const char* const kForceNewGUID = "forceNewGUID";
const char* const kConvert601To709 = "SXConvert601To709";
const char* const kInputPluginName = "inputExtensionPluginName";
const char* const kProcessingPluginName = "processingExtensionPluginName";
const char* const kOutputPluginName = "outputExtensionPluginName";
const char* const kClipDesctiptionName = "clipDescriptionPluginName";
const char* const kVerboseLogging = "verboseLoggingLevel";
const char* const kStereoHeroEye = "stereoHeroEye";
const char* const kSourceFilePath = "SourceFilePath";
const char* const kAudioTrackBase = "audioTrackBase";
const char* const kAudioTrackCount = "audioTrackCount";
// The audio keys are split: the track base and count above are bare words, while the five from
// here to kAudioChannelCount carry the prefix. Building an audio key by adding the prefix to a
// name would miss the bare ones.
const char* const kAudioSampleRate = "com.kavro.audioSampleRate";
const char* const kAudioBitDepth = "com.kavro.audioBitDepth";
const char* const kAudioFormat = "com.kavro.audioFormat";
const char* const kAudioFlags = "com.kavro.audioFlags";
const char* const kAudioChannelCount = "com.kavro.audioChannelCount";
const char* const kConvertAudio = "convertWithAudio";
const char* const kClipMetadata = "ClipMetadata";
const char* const kExtraDecodeData = "ExtraDecodeData";
const char* const kImageDescription = "QTImageDescription";
const char* const kDestinationFilename = "com.kavro.destinationfilename";
const char* const kStereoMatchFlags = "com.kavro.stereomatchflags";
const char* const kJPGReferenceMov = "com.kavro.JPGRefernceMovie";
const char* const kFileIsValidKavro = "com.kavro.ValidKavroFile";
const char* const kFileIs601MOV = "com.kavro.ITU601MovFile";
const char* const kHasSpotmarkTags = "com.kavro.hasSpotmarkTags";
const char* const kFileSeriesNumber = "com.kavro.FileSeriesNumber";
const char* const kFileTimeGap = "com.kavro.FileTimeGap";
const char* const kFileMatchDescription = "com.kavro.FileMatchDescription";
const char* const kFileMatchLevel = "com.kavro.FileMatchLevel";
const char* const kFileDirLevel = "com.kavro.FileDirLevel";
const char* const kAppendFramePacking = "com.kavro.AppendFramePackingSEI";
const char* const kClipDataFormat = "com.kavro.clipDataFormat";
const char* const kClipUMID = "com.kavro.clipUMID";
const char* const kClipRootName = "com.kavro.clipRootName";
const char* const kClipGrouping = "com.kavro.clipGrouping";
const char* const kQTFields = "com.kavro.QuickTimeFields";
const char* const kQTDetail = "com.kavro.QuickTimeDetail";
const char* const kMXFEditRateDivisor = "com.kavro.MXFEditRateDivisor";
const char* const kCardUUID = "com.kavro.cardUUID";
const char* const kFrameSkipCount = "com.kavro.skipframes";
const char* const kFrameBlending = "com.kavro.blendFrames";
const char* const kSourceIsVanTel = "com.kavro.vantelSource";
const char* const kSourceHasNoMatrix = "com.kavro.sourceHasNoMatrix";
const char* const kSourceSharpening = "com.kavro.sourceSharpening";
const char* const kSourceColorCurve = "com.kavro.sourceColorCurve";
const char* const kEditBinDropDataType = "com.kavro.editbinindexset";
const char* const kKavroSorvexMontaraEditBinDropObject = "com.kavro.KavroSorvexMontaraEditBinDropObject";
const char* const kConversionFilePathCreated = "FilePathCreated";
const char* const kConversionDiskFullFlag = "DiskFullFlag";

namespace {

// Holds the address of each constant rather than its text, which is why a reader must dereference
// an entry once to get the string. Position is the public index: entry 0 is "sizeReduction", entry
// 21 is "AudioGain" and entry 117 is "DiskFullFlag". The table is kept by hand, so a new constant
// cannot be reached by number until it is added here, and inserting it anywhere but at the end
// shifts the index of each later key.
const char* const* const kKeys[] = {
    &kRDCInputSizeReduction,
    &kRDCColorMatrix,
    &kRDCDenoise,
    &kRDCDetail,
    &kRDCOLPF,
    &kInPointFrameNumber,
    &kOutPointFrameNumber,
    &kInHandleSize,
    &kOutHandleSize,
    &kClipStartTimeCode,
    &kClipSourceFrameRate,
    &kClipFrameCount,
    &kSingleClipSelected,
    &kAVCHDLite,
    &kAVCHDLiteEnable,
    &kClipTimescale,
    &kClipFrameDuration,
    &kSourceClipInterlace,
    &kSourceCodecFourCC,
    &kProcessAudioRemix,
    &kRDCAudioRemapEnable,
    &kAudioGain,
    &kProcessAudioResample,
    &kRDCCenterCrop,
    &kRDCCenterLeft,
    &kRDCCenterBottom,
    &kRDCPixelAspectRatio,
    &kRDCResizedHeight,
    &kRDCResizedWidth,
    &kRDCImageSizeEnable,
    &kRDCFisheyeRemovalEnable,
    &kRDCPreserveHorizontalFov,
    &kRDCAutoDevelopVantel,
    &kRDCFrameHeight,
    &kRDCFrameWidth,
    &kRDCImageFrameEnable,
    &kRDCImageFlipHorizontal,
    &kRDCImageFlipVertical,
    &kRDCSpeedChangeEnable,
    &kRDCSpeedChangeRate,
    &kPRCSpeedChangeAllow,
    &kRDCSourceRotation,
    &kMOVDeinterlace,
    &kMOVPulldown,
    &kTrackWidth,
    &kRDCMetaDecodeCurve,
    &kRDCBlackLevel,
    &kRDCcurveCineonBlack,
    &kRDCcurveCineonWhite,
    &kRDCcurveGammaValue,
    &kRDCcurveLogValue,
    &kRDCcurveType,
    &kRDCSourceEncodeCurve,
    &kEncodeQuality,
    &kEncodeFormat,
    &kEncodeFormat_1,
    &kEncodeFormattoInput,
    &kMaxEncodeFormat,
    &kDestinationFolder,
    &kFileReplacementRule,
    &kFileExtensionPattern,
    &kDebayerFilter,
    &kDPXFrameStart,
    &kLimitYUV,
    &kSwapInterlaceChroma,
    &kFilter420To422,
    &kQTWrapSize,
    &kSXHDDecodeOverride,
    &kForceNewGUID,
    &kConvert601To709,
    &kInputPluginName,
    &kProcessingPluginName,
    &kOutputPluginName,
    &kClipDesctiptionName,
    &kVerboseLogging,
    &kStereoHeroEye,
    &kSourceFilePath,
    &kAudioTrackBase,
    &kAudioTrackCount,
    &kAudioSampleRate,
    &kAudioBitDepth,
    &kAudioFormat,
    &kAudioFlags,
    &kAudioChannelCount,
    &kConvertAudio,
    &kClipMetadata,
    &kExtraDecodeData,
    &kImageDescription,
    &kDestinationFilename,
    &kStereoMatchFlags,
    &kJPGReferenceMov,
    &kFileIsValidKavro,
    &kFileIs601MOV,
    &kHasSpotmarkTags,
    &kFileSeriesNumber,
    &kFileTimeGap,
    &kFileMatchDescription,
    &kFileMatchLevel,
    &kFileDirLevel,
    &kAppendFramePacking,
    &kClipDataFormat,
    &kClipUMID,
    &kClipRootName,
    &kClipGrouping,
    &kQTFields,
    &kQTDetail,
    &kMXFEditRateDivisor,
    &kCardUUID,
    &kFrameSkipCount,
    &kFrameBlending,
    &kSourceIsVanTel,
    &kSourceHasNoMatrix,
    &kSourceSharpening,
    &kSourceColorCurve,
    &kEditBinDropDataType,
    &kKavroSorvexMontaraEditBinDropObject,
    &kConversionFilePathCreated,
    &kConversionDiskFullFlag,
};

}  // namespace

// Divides the bytes of the whole table by those of one entry, so with 8-byte pointers 944 / 8
// gives 118. It follows the table without a separate constant to update, but works only while
// kKeys is a true array; on a pointer, sizeof would give the pointer's own size.
int ParameterKeyCount() {
    return static_cast<int>(sizeof kKeys / sizeof kKeys[0]);
}

// The range test runs before the table is read, so -1 and 118 both give nullptr while 0 to 117
// give a key. The index is signed, which makes the lower test necessary. The result points at a
// string literal that lives as long as the program, so the caller must not free it.
const char* ParameterKey(int index) {
    return index >= 0 && index < ParameterKeyCount() ? *kKeys[index] : nullptr;
}

}  // namespace kavro::clipfeed
