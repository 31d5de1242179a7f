// An incremental reader of a server-sent-event stream: chunks in, whole events out.

export interface SseMessage {
  event: string;
  data: string;
}

export class SseParser {
  private buffer = '';
  private eventName = '';
  private dataLines: string[] = [];
  // The last chunk ended in CR: an LF at the start of the next one belongs to it.
  private afterCR = false;

  push(chunk: string, emit: (message: SseMessage) => void): void {
    if (this.afterCR && chunk.startsWith('\n')) chunk = chunk.slice(1);
    this.afterCR = false;
    this.buffer += chunk;
    for (;;) {
      const end = this.buffer.search(/[\r\n]/);
      if (end < 0) return;
      let width = 1;
      if (this.buffer[end] === '\r') {
        if (end === this.buffer.length - 1) this.afterCR = true;
        else if (this.buffer[end + 1] === '\n') width = 2;
      }
      const line = this.buffer.slice(0, end);
      this.buffer = this.buffer.slice(end + width);
      this.takeLine(line, emit);
    }
  }

  private takeLine(line: string, emit: (message: SseMessage) => void): void {
    if (line === '') {
      if (this.dataLines.length > 0) {
        emit({ event: this.eventName || 'message', data: this.dataLines.join('\n') });
      }
      this.eventName = '';
      this.dataLines = [];
      return;
    }
    if (line.startsWith(':')) return;
    const colon = line.indexOf(':');
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? '' : line.slice(colon + 1);
    if (value.startsWith(' ')) value = value.slice(1);
    if (field === 'event') this.eventName = value;
    else if (field === 'data') this.dataLines.push(value);
  }
}
