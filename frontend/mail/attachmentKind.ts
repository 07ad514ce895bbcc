// Which kind of file a letter's attachment is, for the icon beside its name. The name's
// extension decides first: mail programs often send documents as "application/octet-stream".
// Opening and saving the file are the back end's; this only names the kind.

export type AttachmentKind = 'image' | 'document' | 'table' | 'slides' | 'archive' | 'audio' | 'video' | 'file';

const byExtension: [RegExp, AttachmentKind][] = [
  [/\.(png|jpe?g|gif|webp|bmp|tiff?|heic|svg)$/i, 'image'],
  [/\.(pdf|docx?|odt|rtf|txt|md)$/i, 'document'],
  [/\.(xlsx?|xlsm|xlsb|ods|csv)$/i, 'table'],
  [/\.(pptx?|odp|key)$/i, 'slides'],
  [/\.(zip|rar|7z|gz|tgz|tar|bz2|xz)$/i, 'archive'],
  [/\.(mp3|m4a|ogg|oga|opus|wav|flac|aac)$/i, 'audio'],
  [/\.(mp4|m4v|mov|avi|mkv|webm)$/i, 'video'],
];

const byType: [RegExp, AttachmentKind][] = [
  [/^image\//i, 'image'],
  [/^audio\//i, 'audio'],
  [/^video\//i, 'video'],
  [/^text\/csv|spreadsheet|ms-excel/i, 'table'],
  [/presentation|powerpoint/i, 'slides'],
  [/^text\/|pdf|wordprocessing|msword|opendocument\.text|rtf/i, 'document'],
  [/zip|rar|7z|gzip|x-tar|compressed/i, 'archive'],
];

export function attachmentKind(name: string, mime: string): AttachmentKind {
  for (const [rule, kind] of byExtension) if (rule.test(name)) return kind;
  for (const [rule, kind] of byType) if (rule.test(mime ?? '')) return kind;
  return 'file';
}
