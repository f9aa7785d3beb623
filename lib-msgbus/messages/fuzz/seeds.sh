#!/usr/bin/env bash
# Writes message texts of the services' message classes into the folder given.
set -euo pipefail
out=${1:?usage: seeds.sh <folder>}
mkdir -p "$out"
i=0
seed() { printf '%s' "$1" > "$out/seed$i"; i=$((i + 1)); }
seed '{"msgGUID":"MediaService::MediaInfo","requestid":"A","Media":[{"Url":"/m/a.mp4","Size":"1099511627776","Thumbnail":{"Url":"t","Position":0.25},"Thumbnails":[{"Url":"u"},1],"Spotmarks":[1,"2",true]}],"ReturnCode":{"Code":0}}'
seed '{"msgGUID":"MediaService::MediaRequest","MediaFilter":{"type":"photo","filterID":"A","sizeHigh":"1099511627776"}}'
seed '{"msgGUID":"MediaService::PVMsgUpdateCloudMediaURLReq","priority":1,"kumi":"K","priority":100,"msgtype":"updateCloudURL","sendUIUpdate":true}'
seed '{"msgGUID":"MediaService::PVMsgAddCloudMediaReq","size":5000000000,"path":"p"}'
seed '{"msgGUID":"MediaService::MediaUpdated","Media":{"a":{"Url":"x"},"b":3},"UpdateReason":"noUIUpdate"}'
seed '{"msgGUID":"MediaService::ChangeMediaDateTime","MediaDateTime":{"ChangeDateTime":"2024","ChangeKUMIs":["a","b"]}}'
seed '{"MEDIA":[null,{"URL":"x","duration":"12.5"}],"requestID":"r"}'
seed '{"msgGUID":"Authentication::PVMsgLogout","id":"1"}'
# Bookmarks for "FileURI" and "ParentURI", in Base64 as the messages carry them.
folder=$(printf 'kavro-bookmark 1\n{"path":"/tmp","device":"2049","inode":"12"}' | base64 -w0)
owner=$(printf 'kavro-bookmark 1\n{"path":"/home/a/p","device":"1","inode":"7","relative":"../x"}' | base64 -w0)
seed '{"msgGUID":"MediaFolderService::PVWatchFolderListResponseMsg","folders":[{"WatchReference":7,"WatchPath":"/media/a","WatchConnected":true},{},3]}'
seed '{"msgGUID":"MediaFolderService::PVAddWatchFolderMsg","watchURI":{"FileURI":"'"$folder"'","ParentURI":"'"$owner"'"}}'
seed '{"msgGUID":"MediaFolderService::PVIndexFolderMsg","folder":{"FileURI":"@@not base64","ParentURI":""},"preventZeroAlert":true}'
seed '{"msgGUID":"MediaFolderService::PVIndexFolderDoneMsg","folderCount":"3","folderURI":{"FileURI":"'"$folder"'"},"preventZeroAlert":false}'
seed '{"msgGUID":"ShareService::PVMsgShareFile","priority":1,"ShareService":0,"priority":50,"mediaInfo":{"fileName":["/a.mp4",2],"telementryJSON":"{}","hasTelementry":true}}'
seed '{"msgGUID":"ShareService::PVMessageCreateCollection","title":"t","collection":[{"fileName":["/a.jpg"]},{},"x"]}'
seed '{"msgGUID":"ShareService::PVMsgUploadStatus","shareItemList":[{"uploadStatus":2,"errorState":0,"progress":{"numerator":5,"denominator":10}},{},{"uploadStatus":4,"errorState":7}],"transcodeProgress":{"numerator":1}}'
seed '{"msgGUID":"ShareService::PVMsgControlUploads","control":1,"immediate":true}'
seed '{"serviceName":"youtube","UserID":"","access_token":"a","externalCredentials":{"refresh_token":"r"}}'
seed '{"msgGUID":"Authentication::PVMsgAuthentication","id":"login","Username":"u","Password":"p"}'
seed '{"msgGUID":"Authentication::PVMsgTokenRefresh","RefreshToken":"rt"}'
seed '{"msgGUID":"Authentication::PVMsgAuthenticationResp","logged_in":"true","last_action":"4","externalServicesCredentialsInfo":[{"serviceName":"vimeo","clientID":"c","externalCredentials":{}},{"clientID":"c","clientSecret":"s","externalCredentials":{"access_token":"a"}},7,null],"ReturnCode":{"Code":-3}}'
seed '{"msgGUID":"Authentication::PVMsgAuthenticationCredentialsStored","credentialsStored":true}'
seed '{"deviceCredentials":{"device_id":"d","private_encryption_key":"k"},"externalCredentialsList":[{"access_token":"a"},null,{}]}'
seed '{"msgGUID":"Authentication::PVMsgCreateUser","first_name":"f","username":"u","password":"p","newsletter_signup":false,"country":"DE","provider":"x","token":"t","expire":"e"}'
seed '{"msgGUID":"Authentication::PVMsgCreateUserStatus","first_name":"F","newsletter_signup":true,"ReturnCode":{"Code":-2},"account_type":"kavro"}'
seed '{"msgGUID":"SetExternalCredentials::PVMsgSetExternalCredentials","externalCredentials":{"serviceName":"youtube","UserID":"","access_token":"a"}}'
seed '{"msgGUID":"ClearExternalCredentials::PVMsgClearExternalCredentials","ServiceName":"youtube"}'
seed '{"msgGUID":"Launcher::PVMsgLaunchServices","id":"login","Services":["identity",3,null,"media"]}'
seed '{"msgGUID":"Launcher::PVMsgLaunchServicesResp","Service":"share","ReturnCode":{"Code":-1,"DebugMessage":"d"}}'
seed '{"msgGUID":"UpdateService::PVMsgUpdateCheckNowRequest","currentversion":"2.4.1.77","autoupdateflag":true}'
seed '{"msgGUID":"UpdateService::PVMsgUpdateCheckNowResponse","serverversion":"2.5.0.3"}'
seed '{"msgGUID":"TKA::PVMsgFetchRemoteSettingsResponse","RemoteSettings":"{}","TTL":86400000000}'
seed '{"msgGUID":"System::PVMsgSystemStatus::Location","CountryName":"Deutschland","ISOCountry":"DE"}'
seed '{"msgGUID":"System::PVMsgSystemStatus::Internet","InternetConnected":true}'
seed '{"msgGUID":"System::PVMsgSystemLanguage","UILanguage":"de_DE","sender":"settings"}'
seed '{"msgGUID":"SyncService::PVMsgMediaSyncUpdate","kumi":"K-12","syncStatus":2,"path":"/p","count":1,"filecount":3,"filetotal":12,"progress":0.625,"errorNumber":-5}'
seed '{"msgGUID":"SyncService::PVMsgDownloadCloudMedia","priority":1,"kumis":["K-2",1,"K-1"]}'
seed '{"msgGUID":"SyncService::PVMsgControlSync","priority":1,"Control":0}'
