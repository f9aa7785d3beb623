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
fi
helpers='"serialization_helpers":{"version":1,"target_rate":1001,"target_scale":60000,"target_width":640,"target_height":480,"target_audio_sample_rate":48000,"target_picture_aspect_ratio":1.0}'
video='{"version":1,"type":"video","file_path":"'$media'/clip.mov","point_in_seconds":0.1,"playback_duration_seconds":0.4,"speed_ramp":[{"version":1,"node_position_seconds":0,"node_speed_factor":1},{"version":1,"node_position_seconds":0.3,"node_speed_factor":2}],"terminal_point_edge_behavior":"repeat_absolute","fade_in_duration_seconds":0.1,"auto_fit":"none","cardinal_rotation":"ninety_degrees","origin":{"x_normalized":0.1,"y_normalized":0.2},"scaling_factors":{"h":1,"v":2},"opacity":0.5,"transition":{"version":1,"type":"dissolve","duration_seconds":0.1}}'
silent='{"version":1,"type":"video","file_path":"'$media'/silent.mov","point_in_frame_indices_transformed_source":2,"playback_duration_frames_transformed_source":30,"speed_factor":0.5,"terminal_point_edge_behavior":"clamp_relative"}'
still='{"version":1,"type":"still_image_set","file_path_sequence_implicit":{"version":1,"initial_file_path":"'$media'/IMG_0007.JPG","number_of_files_in_sequence":3,"largest_numerical_gap_allowed":2},"frame_duration_seconds":0.5,"inject_silence":"true","point_in_seconds":0,"playback_duration_seconds":1}'
explicit='{"version":1,"type":"still_image_set","file_path_sequence_explicit":["'$media'/IMG_0007.JPG","'$media'/IMG_0009.JPG"],"frame_rate_precise":1001,"frame_scale_precise":30000,"point_in_seconds_source":0,"point_out_seconds_source":0.05}'
colour='{"version":1,"type":"solid_color","playback_duration_seconds":1,"color_normalized":[0,0,1,1],"is_system_owned_placeholder":"false","template_restriction":"replacement_optional"}'
printf '%s' '{"version":1,"playlist_interpretation_method":"reinterpret","playlist":{"version":1,"template_lock_state":"on","background_color_normalized":[0.1,0.2,0.3],"playhead_location_normalized":0.5,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"true","entries":['"$video,$silent,$still,$colour"']},"2":{"version":1,"has_attached_audio_track":"false","entries":['"$colour,$silent"']}}}}' >"$out/tracks.json"
printf '%s' '{"version":1,"playlist_interpretation_method":"template_edl_user","playlist":{"version":1,'"$helpers"',"video_tracks":{"0":{"version":1,"has_attached_audio_track":"false","entries":['"$explicit,$video,$colour"']}}}}' >"$out/helpers.json"
printf '%s' '{"version":1,"playlist_interpretation_method":"reinterpret","playlist":{"version":1,"video_tracks":{"4294967294":{"version":1,"has_attached_audio_track":"false","entries":[]}},"audio_tracks":{"0":{"version":1,"entries":[]}}}}' >"$out/indexes.json"
