import gzip,struct,sys
def load(path):
    d=gzip.open(path).read()
    if d[:2]==b'\x36\x04':
        mode,h=d[2],d[3]; n=512 if mode&1 else 256; w=8
        glyphs=[d[4+i*h:4+(i+1)*h] for i in range(n)]
        table={}
        if mode&2:
            p=4+n*h
            for i in range(n):
                while True:
                    u,=struct.unpack('<H',d[p:p+2]);p+=2
                    if u==0xFFFF:break
                    if u==0xFFFE: continue
                    table.setdefault(u,i)
        return w,h,glyphs,table
    magic,ver,hs,flags,n,bpg,h,w=struct.unpack('<8I',d[:32])
    assert magic==0x864ab572
    glyphs=[d[hs+i*bpg:hs+(i+1)*bpg] for i in range(n)]
    table={}
    if flags&1:
        p=hs+n*bpg
        for i in range(n):
            while True:
                b=d[p]
                if b==0xFF: p+=1;break
                if b==0xFE: p+=1; continue
                # utf8 char
                l=1 if b<0x80 else 2 if b<0xE0 else 3 if b<0xF0 else 4
                ch=d[p:p+l].decode('utf8'); p+=l
                table.setdefault(ord(ch),i)
    return w,h,glyphs,table
