// KavroCameraConstants: the devices page's topics, the device service's
// error codes that the page tests and a few values. Every module of the
// page (and the media library's modules that show devices) copies this
// table into its own _k.
KavroApp.createClass("base", "KavroCameraConstants", function () {
    return {
        // Page-wide topics.
        CAMERA_DELETE_NOT_POSSIBLE: "cameraDeleteNotPossible",
        CAMERA_SYNC_MESSAGE: "cameraSyncMessage",
        CANCEL_IMPORT_CONFIRM: "cancelImportConfirm",
        FIRMWARE_CANCEL: "firmwareCancel",
        FIRMWARE_INFO_AVAILABLE: "firmwareInfoAvailable",
        FIRMWARE_UPDATE_PROGRESS: "firmwareUpdateProgress",
        FIRMWARE_UPDATE_FINISH: "firmwareUpdateFinish",
        MODEL_BEGIN_CATALOG: "modelBeginCatalog",
        MODEL_BEGIN_DELETE: "modelBeginDelete",
        MODEL_BEGIN_IMPORT: "modelBeginImport",
        MODEL_CANCEL_IMPORT: "modelCancelImport",
        MODEL_CONNECT_CAMERA: "modelConnectCamera",
        MODEL_CONNECT_DEVICE: "modelConnectDevice",
        MODEL_DISCONNECT_CAMERA: "modelDisconnectCamera",
        MODEL_DISCOVERY_PROGRESS: "modelDiscoveryProgress",
        MODEL_FINISH_CATALOG: "modelFinishCatalog",
        MODEL_FINISH_DELETE: "modelFinishDelete",
        MODEL_FINISH_DELETE_ERROR: "modelFinishDeleteError",
        MODEL_FINISH_ERROR_IMPORT: "modelFinishErrorImport",
        MODEL_FINISH_FIRMWARE: "modelFinishFirmware",
        MODEL_FINISH_IMPORT: "modelFinishImport",
        MODEL_PUBLISH_FIRMWARE: "modelPublishFirmware",
        MODEL_PUBLISH_FIRMWARE_PROGRESS: "modelPublishFirmwareProgress",
        MODEL_PUBLISH_PROGRESS: "modelPublishProgress",
        MODEL_UPDATE_SETTINGS: "modelUpdateSettings",
        BRIVO: "brivo",
        SET_CAMERA_DATA: "setCameraData",
        USER_BEGIN_DELETE: "userBeginDelete",
        USER_BEGIN_FIRMWARE: "userBeginFirmware",
        USER_BEGIN_FIRMWARE_UPDATE: "userBeginFirmwareUpdate",
        USER_BEGIN_IMPORT: "userBeginImport",
        USER_BEGIN_SHOW_FIRMWARE_UPDATE: "userBeginShowFirmwareUpdate",
        USER_CANCEL_DELETE: "userCancelDelete",
        USER_CANCEL_FIRMWARE: "userCancelFirmware",
        USER_CANCEL_IMPORT: "userCancelImport",
        USER_CHANGE_VIEW: "userChangeView",
        USER_DISPLAY_CAMERA_SETTINGS: "userDisplayCameraSettings",
        USER_EDIT_FRIENDLY_NAME: "userEditFriendlyName",
        USER_EJECT_CAMERA: "userEjectCamera",
        USER_FINISH_FIRMWARE: "userFinishFirmware",
        USER_FIRST_IMPORT: "userFirstImport",
        USER_HIDE_FIRMWARE_UPDATE: "userHideFirmwareUpdate",
        USER_PROVIDE_FIRST_TIME_SETTINGS: "userProvideFirstTimeSettings",
        USER_PROVIDE_SETTINGS_VALUE: "userProvideSettingsValue",
        USER_SHOW_FIRMWARE_UPDATE: "userShowFirmwareUpdate",
        USER_UPDATE_DELETE_FIRMWARE_RESPONSE: "userUpdateDeleteFirmwareResponse",

        // Values, topics and codes whose text is not the name's.
        BATTERY_THRESHOLD: 0.40,  // lowest battery level (fraction) at which a fifth-generation camera may be updated
        CAMERA_SYNC_NOT_AGAIN: "cameraSyncDontShowAgain",  // element id of the clock notice's check box
        CAMERA_VIEW: "connected_camera",  // view name of a camera or card
        DEVICE_VIEW: "connected_device",  // view name of an accessory
        DELETE_MODAL_CANCELED: "userCanceledDeleteModal",
        DEVICE_POWER_LEVEL_CHANGED: "devicePowerLevelChange",
        DISPLAY_DOWNLOADING_FIRMWARE: "displayFirmwareDownloading",
        FIRMWARE_UPDATE_AVAILABLE: "firmwareUpdateAvailble",
        ZEPH5_ID: "ZP5",  // model-family code of a fifth-generation camera in its device_version
        DRAOVGRIP: "dravogrip",  // device type of the gimbal
        SD_CARD: "card",  // device type of a memory card
        DEVICE_SERVICE_OFFSET: 11000,  // base of the device service's error codes
        DEVICE_SERVICE_NO_CARD: 11017,
        DEVICE_SERVICE_CAMERA_UNPLUGGED: 11018,  // the device was unplugged during the operation
        DEVICE_SERVICE_SOME_FILES_FAILED_TO_TRANSFER: 11019,
        DEVICE_SERVICE_NOT_ENOUGH_SPACE_ON_DESTINATION: 11020,
        DEVICE_SERVICE_SOME_FILES_FAILED_TO_DELETE: 11023,
        DEVICE_SERVICE_USER_CANCELED_IMPORT: 11025,
        DEVICE_SERVICE_VOLUME_DOES_NOT_EXIST: 11026,  // the import folder is missing
        DEVICE_SERVICE_VOLUME_INTERFACE_FAILURE: 11051,  // counts as a cancelled import
        DEVICE_SERVICE_CARD_LOCKED_DELETE: 11056  // the card is write-protected
    };
});
