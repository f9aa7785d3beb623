#!/usr/bin/env bash
# Writes playlist documents as seeds into $1, with small clips and stills made
# by ffmpeg beside the seed folder (the documents name them by path), and
# numbered paths for the file-name fuzzer.
set -euo pipefail
out=$1
case $(basename "$out") in
  *numbered*)
    printf '%s' 'clip_0099.jpg' >"$out/plain"
    printf '%s' 'a/b9/photo.jpg' >"$out/folder"
    printf '%s' 'x\y\99999999999999999999.tif' >"$out/long"
    exit 0 ;;
  *look*)
    printf '%s' '{"fxorder":["geometry","color_lut"],"camera":{"spherical":0,"srcLens":"zeph4","lensKavro":"zeph4"},"geometry":{"fx":"geometry","enable":0,"rotation":0,"vertical":0,"horizontal":0,"zoom":1},"color_lut":{"fx":"lut","enable":0,"lutName":"vantel","gamma":1.0}}' >"$out/default.json"
    printf '%s' '{"FxOrder":["g","w","c","v","s"],"g":{"fx":"geometry","enable":1,"zoom":{"keys":[0,1.5,3],"values":[1,1.4,1.2],"keyTimeUnits":"seconds","interpolator":"easeinout","basis":"playlist_relative"},"horizontal":{"keys":[0,150],"values":[0,0.3],"keyTimeUnits":"frames","interpolator":"easein","basis":"playlist_absolute"},"vertical":{"keys":[0,0.5,1],"values":[0,0.2,0],"keyTimeUnits":"normalized","interpolator":"constant","basis":"source","originTimeUnits":"frames","origin":2},"rotation":12,"fliphorizontal":1},"w":{"fx":"whiteBalance","enable":true,"temp":{"keys":[0,9],"values":[5000,6500],"interpolator":"easeout"},"tint":0.1},"c":{"fx":"cdl","enable":1,"rgain":1.1,"blift":{"keys":[0],"values":[0.02]}},"v":{"fx":"vignette","enable":1,"width":{"keys":[0,2],"values":[0.3,0.6]}},"s":{"fx":"sharpen","enable":1,"amount":0.4},"camera":{"fill":1,"spherical":1,"sensorCrop":0.9,"lensKavro":"rectilinear","srcLens":"fisheye","sourceColorMatrix":[1.1,0,0,0.01,0,1,0,0,0,0,0.9,0]}}' >"$out/keyed.json"
    printf '%s' '{"fxorder":["l","r","m","k","t","x","e","b","p","q","z"],"l":{"fx":"lut","enable":1,"lutname":"log-c","custom":2},"r":{"fx":"lutRGB","enable":1,"lutname":"s-log"},"m":{"fx":"colormatrix","enable":1,"colormatrixname":"custom","custom":[1,0,0,0,0,1,0,0,0,0,1,0]},"k":{"fx":"mask","enable":1,"type":"custom","custom":[2.39,1]},"t":{"fx":"lut3d","enable":1,"lutname":"warm"},"x":{"fx":"shader","enable":1,"fragmentShader":"void main(){}","uniforms1f":[{"name":"a","value":1}],"uniforms1i":[{"name":"n","value":2}],"uniforms2f":[{"name":"o","x":1,"y":2}],"uniforms3f":[{"name":"c","x":1,"y":2,"z":3}],"uniforms4f":[{"name":"q","x":1,"y":2,"z":3,"w":4}]},"e":{"fx":"exposure","enable":1,"amount":{"keys":[0,1],"values":[1,2]}},"b":{"fx":"brightness","enable":1,"amount":1.1},"p":{"fx":"contrast","enable":1,"amount":1.2},"q":{"fx":"saturation","enable":1,"amount":0.8},"z":{"fx":"vibrance","enable":1,"amount":0.9}}' >"$out/kinds.json"
    exit 0 ;;
esac
media=$(cd "$out/../.." && pwd)/fuzz-media/$(basename "$out")
mkdir -p "$media"
if command -v ffmpeg >/dev/null; then
  ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=30000/1001 -f lavfi -i sine=sample_rate=48000:duration=2 \
    -frames:v 20 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_s16le -shortest "$media/clip.mov"
  ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=24000/1001 -frames:v 12 -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p "$media/silent.mov"
  ffmpeg -v error -y -f lavfi -i testsrc2=size=32x24:rate=25 -frames:v 4 -start_number 7 "$media/IMG_%04d.JPG"
  rm -f "$media/IMG_0008.JPG"
  ffmpeg -v error -y -f lavfi -i sine=sample_rate=48000:duration=3 -ac 2 -c:a pcm_s16le "$media/music.wav"
  ffmpeg -v error -y -f lavfi -i sine=sample_rate=48000:duration=3 -ac 2 -c:a aac "$media/music.m4a"
fi
helpers='"serialization_helpers":{"version":1,"target_rate":1001,"target_scale":60000,"target_width":640,"target_height":480,"target_audio_sample_rate":48000,"target_picture_aspect_ratio":1.0}'
video='{"version":1,"type":"video","file_path":"'$media'/clip.mov","point_in_seconds":0.1,"playback_duration_seconds":0.4,"speed_ramp":[{"version":1,"node_position_seconds":0,"node_speed_factor":1},{"version":1,"node_position_seconds":0.3,"node_speed_factor":2}],"terminal_point_edge_behavior":"repeat_absolute","fade_in_duration_seconds":0.1,"auto_fit":"none","cardinal_rotation":"ninety_degrees","origin":{"x_normalized":0.1,"y_normalized":0.2},"scaling_factors":{"h":1,"v":2},"opacity":0.5,"transition":{"version":1,"type":"dissolve","duration_seconds":0.1}}'
silent='{"version":1,"type":"video","file_path":"'$media'/silent.mov","point_in_frame_indices_transformed_source":2,"playback_duration_frames_transformed_source":30,"speed_factor":0.5,"terminal_point_edge_behavior":"clamp_relative"}'
still='{"version":1,"type":"still_image_set","file_path_sequence_implicit":{"version":1,"initial_file_path":"'$media'/IMG_0007.JPG","number_of_files_in_sequence":3,"largest_numerical_gap_allowed":2},"frame_duration_seconds":0.5,"inject_silence":"true","point_in_seconds":0,"playback_duration_seconds":1}'
explicit='{"version":1,"type":"still_image_set","file_path_sequence_explicit":["'$media'/IMG_0007.JPG","'$media'/IMG_0009.JPG"],"frame_rate_precise":1001,"frame_scale_precise":30000,"point_in_seconds_source":0,"point_out_seconds_source":0.05}'
colour='{"version":1,"type":"solid_color","playback_duration_seconds":1,"color_normalized":[0,0,1,1],"is_system_owned_placeholder":"false","template_restriction":"replacement_optional"}'
printf '%s' '{"version":1,"playlist_interpretation_method":"reinterpret","playlist":{"version":1,"template_lock_state":"on","background_color_normalized":[0.1,0.2,0.3],"playhead_location_normalized":0.5,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"true","entries":['"$video,$silent,$still,$colour"']},"2":{"version":1,"has_attached_audio_track":"false","entries":['"$colour,$silent"']}}}}' >"$out/tracks.json"
printf '%s' '{"version":1,"playlist_interpretation_method":"template_edl_user","playlist":{"version":1,'"$helpers"',"video_tracks":{"0":{"version":1,"has_attached_audio_track":"false","entries":['"$explicit,$video,$colour"']}}}}' >"$out/helpers.json"
effects=',"effects":[{"version":1,"type":"kavro_sorvex_metadata_enumerated","flip":["horizontal","vertical"],"look":"VantelLook"},{"version":1,"type":"kavro_sorvex_metadata_raw","data":[67,72,70,80,4,0,0,72,1,0,0,0]},{"version":1,"type":"kronos_optical_flow","scale":0.5,"strength":1,"shutter_time":0.2,"shutter_samples":2,"auto_shutter_time":"false"},{"version":1,"type":"kavro_metadata_2","fxorder":["geometry"],"geometry":{"fx":"geometry","enable":1,"zoom":{"keys":[0,0.3],"values":[1,1.5],"basis":"playlist_relative"}},"camera":{"lensKavro":"rectilinear","spherical":1}}]'
telemetry=',"telemetry_entry":{"enabled":"true","version":1,"files":[{"file_name":"'$media'/clip.mov","file_offset_seconds":0.5}],"language":"en","template_name":"Zeph5_Template_Metric","units":"metric","gauges":[{"gauge_name":"speed","pos_x":32,"pos_y":24,"scale":1.5,"visible":true}]}'
fxvideo=${video%\}}$effects'}'
fxtele=${silent%\}}$telemetry'}'
fxstill=${still%\}}$effects'}'
printf '%s' '{"version":1,"playlist_interpretation_method":"reinterpret","playlist":{"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"true","entries":['"$fxvideo,$fxstill"']}}}}' >"$out/effects.json"
printf '%s' '{"version":1,"playlist_interpretation_method":"reinterpret","playlist":{"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"false","entries":['"$fxtele"']}}}}' >"$out/telemetry.json"
gain='"channel_mapped_ramped_audio_gain":{"version":1,"channels":{"0":[{"version":1,"node_position_seconds":0.5,"node_gain_factor":0.5},{"version":1,"node_position_seconds":2,"node_gain_factor":1}],"1":[]}}'
voiced=${video%\}}',"audio_gain_factor":0.8,'"$gain"',"audio_fade_in_duration_seconds":0.1,"mute_audio":"false","pitch_correct_retimed_audio":"true"}'
music='{"version":1,"type":"standalone_audio","file_path":"'$media'/music.wav","terminal_point_edge_behavior":"shift","point_in_seconds":2,"playback_duration_seconds":2,"fade_in_duration_seconds":0.5,"audio_gain_factor":0.7,'"$gain"',"template_restriction":"replacement_optional"}'
hush='{"version":1,"type":"silence","playback_duration_seconds":1.5,"is_system_owned_placeholder":"false","template_restriction":"none"}'
aac='{"version":1,"type":"standalone_audio","file_path":"'$media'/music.m4a","terminal_point_edge_behavior":"clip","point_in_seconds":1,"playback_duration_seconds":5,"fade_out_duration_seconds":0.5}'
printf '%s' '{"version":1,"playlist_interpretation_method":"reinterpret","playlist":{"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"true","entries":['"$voiced"']}},"audio_tracks":{"0":{"version":1,"entries":['"$music,$hush"']},"1":{"version":1,"entries":['"$aac,$hush"']}}}}' >"$out/audio.json"
title='{"version":1,"type":"title","playback_duration_seconds":1.5,"title_string":"Summit","string_attribute":{"full_string":{"version":1,"font_name":"Arial-BoldMT","height_normalized":0.1,"color_normalized":[1,0,0,1],"outline_color_normalized":[0,0,0],"outline_width_normalized":0.05,"individually_outlined":"false","kerning_normalized":0.1,"baseline_offset_normalized":0.05}},"template_restriction":"replacement_optional","title_name":"t","explicit_color_backplate_normalized":[0.2,0.2,0.2,0.5],"render_explicit_color_backplate":"true","origin":{"x_normalized":0.5,"y_normalized":0.8},"parallax":0.1,"use_implicit_alpha_for_compositing":"true","opacity":0.9,"fade_in_duration_seconds":0.2}'
plain='{"version":1,"type":"title","playback_duration_seconds":0.5,"title_string":"Helvetica"}'
printf '%s' '{"version":1,"playlist_interpretation_method":"reinterpret","playlist":{"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"true","entries":['"$title,$plain"']}}}}' >"$out/titles.json"
printf '%s' '{"version":1,"playlist_interpretation_method":"reinterpret","playlist":{"version":1,"video_tracks":{"4294967294":{"version":1,"has_attached_audio_track":"false","entries":[]}},"audio_tracks":{"0":{"version":1,"entries":[]}}}}' >"$out/indexes.json"
