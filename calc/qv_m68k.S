/* The loop of every byte of a grammar text, in the 68000's own instructions (GNU as, MIT
 * syntax), for a kit built with QV_M68K_ASM: the steps of expand in qv.c, which every other
 * build runs, with every value of the loop in a register (GCC keeps the page's end, the stop
 * byte and the bit buffer's end in memory there).
 *
 *   uint32_t qv_expand_m68k(qv_state* st, uint8_t* out, uint32_t k, uint32_t stop,
 *                           const uint16_t (*rules)[2]);
 *
 * decodes up to k bytes (at most 65,535) into out, stopping after a line end when stop's low
 * half is 0x0D, and gives how many; rules are the built-in rules (kRules). With 0x10000 in stop
 * it adds the bytes given to the check sums (st->s1, st->s2); with 0x20000, it gives the byte
 * after the k-th too when that is a line end, and else leaves the stream where the k-th ended
 * (a refusal met reading that byte is not one: reading it again meets it). Every argument and the result are
 * 32 bits, so that a 16-bit int build (-mshort) calls it the same way. It keeps d2-d7 and a2-a6,
 * as GCC's calls do, and takes 88 bytes of stack below its caller's.
 *
 * Registers in the loop:
 *   a0 the state            d0 the symbol (x)
 *   a1 the next byte out    d1, d5 scratch
 *   a2 the next stream byte d2 the bit buffer (acc), its bits from bit 31 down
 *   a3 a full stack's end   d3 its room (24 less its bits: where the next byte goes in)
 *   a4 past the stack's top d4 the bytes still to give, less one (DBF)
 *   a5 scratch              d6 the code table of the shortest length
 *   a6 the built-in rules   d7 the stack's bottom (the stack is empty at it); scratch while a
 *                              symbol is decoded, the stack being empty then
 * The expansion stack holds stack[1] up to stack[sp] as in qv.c; a4 points past stack[sp]. */

/* qv_state's fields (qv.c checks each against offsetof). */
#define ST_DATA 0
#define ST_BIT 4
#define ST_LEN 20
#define ST_METHOD 26
#define ST_ERR 28
#define ST_MIN 29
#define ST_S1 30
#define ST_S2 31
#define ST_RULE_COUNT 38
#define ST_RULES 40
#define ST_WIDTH 42
#define ST_SP 43
#define ST_LIST 44
#define ST_HIGH 1900
#define ST_STACK 2828
#define ST_CODE 3756

#define QV_END 16 /* code[] tables of 16 words */
#define GRAMMAR_BASE 1856 /* 256 + the built-in rules */
#define STACK_DEPTH 24
#define LINE_END 13
#define METHOD_BUILT_IN 1
#define QV_TRUNCATED 1
#define QV_BAD_RULES 5
#define QV_BAD_STREAM 6

/* The frame: the last byte of the stream; whether the byte after the last asked for is being
 * read, and the escape's index bits (-1 until an escape counts them), set by one move; the code
 * table of the shortest length; the bytes still to give after this round of at most 4,096; and
 * what reading the byte after changes, to put back when it is no line end (d2, d5, d6, a2, a4,
 * d3, the stack's top). */
#define LAST 0
#define PEEKING 5
#define INDEX_BITS 6
#define SHORTEST 8
#define REMAIN 12
#define SAVED 16
#define LOCALS 40
/* stop's bytes in the arguments: 0x0D or 0 in its lowest, the flags above */
#define STOP_BYTE (ARGS + 15)
#define STOP_FLAGS (ARGS + 13)
#define SUMS_BIT 0  /* 0x10000 */
#define AHEAD_BIT 1 /* 0x20000 */
#define ARGS (LOCALS + 44 + 4) /* past the locals, the eleven registers kept, the return */
#define ROUND 4096

/* A sum modulo 255, d1 its scratch: its halves added with the carry brought round (65,536 is 1
 * modulo 255, and 65,535 is 0), then its bytes so, and 255 as 0. */
	.macro REDUCE r
	move.l \r,%d1
	swap %d1
	add.w %d1,\r
	moveq #0,%d1
	addx.w %d1,\r
	move.w \r,%d1
	lsr.w #8,%d1
	add.b %d1,\r
	moveq #0,%d1
	addx.b %d1,\r
	move.b \r,%d1
	move.l %d1,\r
	addq.b #1,%d1
	jbne 1f
	moveq #0,\r
1:
	.endm

/* A byte given: into the page, into the sums (s1 += b, s2 += s1: within 32 bits for a round
 * of 4,096 bytes from sums below 255), then the stops. */
	.macro GIVE
	move.b %d0,(%a1)+
	add.l %d0,%d5
	add.l %d5,%d6
	cmpi.b #LINE_END,%d0
	jbeq 9f
	dbf %d4,.Lloop
	jbra .Lround
9:	cmpi.b #LINE_END,STOP_BYTE(%sp)
	jbeq .Lstopped
	dbf %d4,.Lloop
	jbra .Lround
	.endm

	.text
	.even
	.globl qv_expand_m68k
	.type qv_expand_m68k, @function
qv_expand_m68k:
	movem.l %d2-%d7/%a2-%a6,-(%sp)
	lea -LOCALS(%sp),%sp
	moveq #0,%d0
	move.w ARGS+10(%sp),%d1         /* k as 16 bits, as expand's count */
	jbeq .Lreturn
	move.w #ROUND,%d4
	cmp.w %d4,%d1
	jbhi 1f
	move.w %d1,%d4
1:	sub.w %d4,%d1
	move.w %d1,REMAIN(%sp)
	subq.w #1,%d4
	movea.l ARGS(%sp),%a0
	movea.l ARGS+4(%sp),%a1
	move.l #0xFFFF,PEEKING-1(%sp)   /* not reading the byte after; no index bits yet */
	movea.l ARGS+16(%sp),%a6
	lea -1024(%a6),%a6              /* kRules[x - 256] at 4 x (the symbol x) */
	/* The bit buffer: from the byte of the next code, its bits before the code counted
	 * against it. */
	movea.l ST_DATA(%a0),%a2
	move.l ST_BIT(%a0),%d1
	moveq #7,%d3
	and.w %d1,%d3
	add.w #24,%d3
	lsr.l #3,%d1
	adda.l %d1,%a2
	movea.l ST_DATA(%a0),%a5
	moveq #0,%d1
	move.w ST_LEN(%a0),%d1
	subq.l #1,%d1
	adda.l %d1,%a5
	move.l %a5,LAST(%sp)
	moveq #0,%d2
	lea ST_CODE(%a0),%a5
	moveq #0,%d1
	move.b ST_MIN(%a0),%d1
	add.w %d1,%d1
	adda.w %d1,%a5
	move.l %a5,SHORTEST(%sp)        /* code[min], the first limit compared */
	moveq #0,%d5
	move.b ST_S1(%a0),%d5
	moveq #0,%d6
	move.b ST_S2(%a0),%d6
	lea ST_STACK+2(%a0),%a5
	move.l %a5,%d7
	lea ST_STACK+2+2*STACK_DEPTH(%a0),%a3
	moveq #0,%d1
	move.b ST_SP(%a0),%d1
	add.w %d1,%d1
	lea 0(%a5,%d1.w),%a4

/* d0's top half stays 0: the sums add it whole. */
.Lloop:
	cmpa.l %d7,%a4
	jbeq .Ldecode
	move.w -(%a4),%d0               /* the stack's top */
	cmpi.w #256,%d0
	jbcc .Lrule
	GIVE
.Lround:                                /* a round given: the next, if any */
	move.w REMAIN(%sp),%d4
	jbeq .Lahead
	jbsr .Lreduce
	move.w #ROUND,%d1
	cmp.w %d1,%d4
	jbls 1f
	move.w %d1,%d4
1:	sub.w %d4,REMAIN(%sp)
	subq.w #1,%d4
	jbra .Lloop
.Lahead:                                /* all given: the byte after too, if it is a line end */
	tst.b PEEKING(%sp)
	jbne .Lput_back                 /* it was not */
	btst #AHEAD_BIT,STOP_FLAGS(%sp)
	jbeq .Lstopped
	st PEEKING(%sp)
	movem.l %d2/%d5-%d6/%a2/%a4,SAVED(%sp)
	move.w %d3,SAVED+20(%sp)
	move.w -2(%a4),SAVED+22(%sp)    /* which the next byte's rules may write over */
	moveq #0,%d4
	jbra .Lloop
.Lput_back:                             /* not a line end, or not read: as it was before it */
	movem.l SAVED(%sp),%d2/%d5-%d6/%a2/%a4
	move.w SAVED+20(%sp),%d3
	move.w SAVED+22(%sp),-2(%a4)
	subq.l #1,%a1
	clr.b ST_ERR(%a0)
	clr.b PEEKING(%sp)
	jbra .Lstopped

	/* The stack is empty: the next symbol's code. Whole bytes go into the bit buffer while
	 * it has room for one; past the stream's end its bits read as zeros. */
.Ldecode:
	tst.w %d3
	jbmi 2f
	cmpa.l LAST(%sp),%a2
	jbhi 2f
	moveq #0,%d1
	move.b (%a2)+,%d1
	lsl.l %d3,%d1
	or.l %d1,%d2
	subq.w #8,%d3
	jbra .Ldecode
2:	move.l %d2,%d1
	swap %d1                        /* the 16-bit window w */
	movea.l SHORTEST(%sp),%a5
3:	cmp.w (%a5)+,%d1                /* a compare and a step a length */
	jbhi 3b
	/* a5 at code[l + 1]: -4(a5) is code[l - 1], 28(a5) code[QV_END + l - 1] */
	move.l %a5,%d7
	sub.l %a0,%d7
	subi.w #ST_CODE+2,%d7
	lsr.w #1,%d7                    /* l */
	moveq #16,%d1
	sub.w %d7,%d1                   /* 16 - l */
	move.l %d2,%d0
	swap %d0                        /* w */
	sub.w -4(%a5),%d0
	subq.w #1,%d0
	lsr.w %d1,%d0
	add.w 2*(QV_END-2)(%a5),%d0     /* its place in the list */
	cmp.w 2*(QV_END-1)(%a5),%d0
	jbcc .Lfile_symbol
	move.w %d0,%d1                  /* a base symbol: its bits above 8, then its low byte */
	lsr.w #1,%d1
	lea ST_HIGH(%a0),%a5
	move.b 0(%a5,%d1.w),%d1
	btst #0,%d0
	jbeq 4f
	lsr.b #4,%d1
4:	and.w #15,%d1
	jbeq 5f
	lsl.w #8,%d1
5:	move.b ST_LIST(%a0,%d0.w),%d1
	moveq #0,%d0
	move.w %d1,%d0
	jbra .Lconsume
.Lfile_symbol:                          /* GRAMMAR_BASE - 1 + code[QV_RULES + l] - ... */
	move.l %d2,%d0
	swap %d0
	neg.w %d0
	add.w -2(%a5),%d0               /* code[l] - w */
	lsr.w %d1,%d0
	neg.w %d0
	add.w 2*(2*QV_END-1)(%a5),%d0
	add.w #GRAMMAR_BASE-1,%d0
	swap %d0
	clr.w %d0
	swap %d0
	cmpi.w #GRAMMAR_BASE,%d0
	jbcs .Lconsume
	btst #0,ST_METHOD(%a0)
	jbeq .Lconsume
	/* The escape: a file rule's index, of INDEX_BITS bits after the escape's code. After its
	 * 9 bits the buffer holds them, or the stream has no more bits. */
	move.w INDEX_BITS(%sp),%d1
	jbpl 7f
	moveq #0,%d1                    /* the fewest bits that count every file rule */
	movea.w #1,%a5
6:	cmpa.w ST_RULE_COUNT(%a0),%a5
	jbcc 8f
	addq.w #1,%d1
	adda.l %a5,%a5
	jbra 6b
8:	move.w %d1,INDEX_BITS(%sp)
7:	move.l %d6,-(%sp)
	move.l %d2,%d6
	lsl.l %d7,%d6
	swap %d6
	add.w %d1,%d7                   /* l, the index's bits with the code's */
	neg.w %d1
	add.w #16,%d1
	lsr.w %d1,%d6
	cmp.w ST_RULE_COUNT(%a0),%d6
	jbcc .Lbad_stream
	add.w %d6,%d0
	move.l (%sp)+,%d6
.Lconsume:
	lsl.l %d7,%d2
	add.w %d7,%d3
	move.l %a4,%d7                  /* the stack's bottom again */
	cmpi.w #24,%d3
	jbgt .Ltruncated
	cmpi.w #256,%d0
	jbcc .Lrule
	GIVE

	/* Refusals, kept near the branches to them. */
.Lbad_stream:
	move.l (%sp)+,%d6
	move.b #QV_BAD_STREAM,ST_ERR(%a0)
	jbra .Lstopped
.Ltruncated:
	move.b #QV_TRUNCATED,ST_ERR(%a0)
	jbra .Lstopped
.Lbad_rules:
	move.b #QV_BAD_RULES,ST_ERR(%a0)
	jbra .Lstopped

	/* A rule: its left symbol now, its right one later. */
.Lrule:
	cmpa.l %a3,%a4
	jbeq .Lbad_rules
	cmpi.w #GRAMMAR_BASE,%d0
	jbcc .Lfile_rule
	add.w %d0,%d0                   /* a built-in rule, from the constants */
	add.w %d0,%d0
	move.l 0(%a6,%d0.w),%d1         /* its left side in the top half, its right below */
	move.w %d1,(%a4)+
	swap %d1
	move.w %d1,%d0
	cmpi.w #256,%d0
	jbcc .Lrule
.Lgive:
	GIVE

	/* A file rule, read in place: its two sides of `width` bits each from bit rules +
	 * 2 x width x (x - GRAMMAR_BASE) of the stream on, from the three to five bytes that
	 * hold them (qv.c's window). */
.Lfile_rule:
	subi.w #GRAMMAR_BASE,%d0
	cmp.w ST_RULE_COUNT(%a0),%d0
	jbcc .Lbad_rules                 /* a side that is no symbol */
	move.l %d7,-(%sp)
	moveq #0,%d1
	move.b ST_WIDTH(%a0),%d1
	add.w %d1,%d1
	mulu.w %d1,%d0
	moveq #0,%d1
	move.w ST_RULES(%a0),%d1
	add.l %d1,%d0                   /* the rule's first bit */
	move.l %d0,%d1
	lsr.l #3,%d1
	movea.l ST_DATA(%a0),%a5
	adda.l %d1,%a5
	and.w #7,%d0                    /* its place in the first byte */
	moveq #0,%d1
	move.b (%a5)+,%d1
	lsl.w #8,%d1
	move.b (%a5)+,%d1
	swap %d1
	move.b (%a5)+,%d1
	lsl.w #8,%d1
	moveq #0,%d7
	move.b ST_WIDTH(%a0),%d7
	add.w %d7,%d7
	add.w %d0,%d7                   /* the bits it reaches from the first byte's top */
	cmpi.w #24,%d7
	jbls 1f
	move.b (%a5)+,%d1
1:	lsl.l %d0,%d1
	cmpi.w #32,%d7
	jbls 2f
	moveq #0,%d7
	move.b (%a5),%d7
	subq.w #8,%d0
	neg.w %d0
	lsr.w %d0,%d7
	or.b %d7,%d1
2:	moveq #0,%d0
	move.b ST_WIDTH(%a0),%d0
	moveq #16,%d7
	sub.w %d0,%d7                   /* 16 - width */
	movea.l %d1,%a5
	lsl.l %d0,%d1
	swap %d1
	lsr.w %d7,%d1
	move.w %d1,(%a4)+               /* the right side, later */
	move.l %a5,%d0
	clr.w %d0
	swap %d0
	lsr.w %d7,%d0                   /* the left side, now */
	move.l (%sp)+,%d7
	cmpi.w #256,%d0
	jbcc .Lrule
	jbra .Lgive

.Lstopped:
	tst.b PEEKING(%sp)              /* a line end after, kept; or a refusal there, put back */
	jbeq 1f
	tst.b ST_ERR(%a0)
	jbne .Lput_back
1:	btst #SUMS_BIT,STOP_FLAGS(%sp)
	jbeq 2f
	jbsr .Lreduce
	move.b %d5,ST_S1(%a0)
	move.b %d6,ST_S2(%a0)
2:	move.l %a4,%d0                  /* the stack's height */
	lea ST_STACK+2(%a0),%a5
	sub.l %a5,%d0
	lsr.w #1,%d0
	move.b %d0,ST_SP(%a0)
	move.l %a2,%d0                  /* the place of the next code: past the bytes taken in, less
	                                 * the buffer's bits */
	sub.l ST_DATA(%a0),%d0
	lsl.l #3,%d0
	ext.l %d3
	add.l %d3,%d0
	moveq #24,%d1
	sub.l %d1,%d0
	move.l %d0,ST_BIT(%a0)
	move.l %a1,%d0
	sub.l ARGS+4(%sp),%d0
.Lreturn:
	lea LOCALS(%sp),%sp
	movem.l (%sp)+,%d2-%d7/%a2-%a6
	rts

/* Both sums modulo 255. */
.Lreduce:
	REDUCE %d5
	exg %d5,%d6
	REDUCE %d5
	exg %d5,%d6
	rts
	.size qv_expand_m68k, .-qv_expand_m68k

	.section .note.GNU-stack,"",@progbits
